#pragma once
// Bounds on a scene file, checked before it is parsed: the settings-data reader builds a tree
// of every value, which for a hostile file (millions of tiny array items under a key nobody
// reads) costs a hundred times the file in memory and minutes of time. No real scene comes
// near either bound: a scene is a few sources and filters, its largest values the effects'
// state texts.
#include <cstddef>
#include <string>

inline constexpr size_t kSceneFileLimit = 64u * 1024 * 1024; // bytes
inline constexpr size_t kSceneValueLimit = 1000000;          // JSON values of all kinds

// Any thread. CommandError (exit 2) saying which bound the file at path passes; nothing when
// it keeps within both, or cannot be opened (the reader says so). Reads the file once, in
// chunks, counting values without keeping them.
void checkSceneFileBounds(const std::string& path);
