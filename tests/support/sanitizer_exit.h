#pragma once
// What the scanner reports for a bundle that segfaults: in a sanitizer build the sanitizer's
// own handler catches the signal, reports it and exits with its own status.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr const char* kSegfaultReason = "exited with status 1";
#elif defined(__SANITIZE_THREAD__)
inline constexpr const char* kSegfaultReason = "exited with status 66";
#else
inline constexpr const char* kSegfaultReason = "crashed (signal 11)";
#endif
