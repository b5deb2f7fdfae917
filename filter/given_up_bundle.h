#pragma once
// A bundle the scan gave up (its code crashed, hung or ended the scanner while it was read) is
// never loaded in the host's process: a scene or preset may still name its path, and loading
// it there would take the host down with it. The filter then passes its audio through and says
// why, with the reason the scan recorded, until a rescan reads the bundle again.
#include <optional>
#include <string>

struct Vst3AudioData;

// The reason the published list records for giving up the bundle at bundlePath (the same
// path text, or another path to the same bundle), or nothing when it is not given up. Waits,
// like the list lookup, for a running scan to publish its list (at most kPluginListPatience):
// until then nobody knows whether the bundle is safe; with no scan running and no list, the
// answer is nothing. Settings thread.
std::optional<std::string> givenUpReason(const std::string& bundlePath);

// True when d's bundle (d->vst3Path) is given up: logs why, marks the load failed with the
// reason kept for the property sheet (d->givenUpText), and leaves the filter passing audio
// through. False (and no reason kept) otherwise. Settings thread, inside update.
bool refuseGivenUpBundle(Vst3AudioData* d);
