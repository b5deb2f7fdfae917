#pragma once
// Names the threads of the application so that functions can check, in debug builds, that
// they run where they are meant to. Each thread sets its role once when it starts.
#include <cassert>

enum class AppThread {
    Unknown,  // a thread the application did not start (or one that never named itself)
    Main,     // the Qt main thread: event loop, property sheets, deferred deletions
    Command,  // drives one command-line command while the main thread runs the event loop
    Settings, // creates, updates, saves and destroys sources and filters
    Audio,    // one per playing source: hands packets to the filter chain
    Video,    // calls tavlo_video_tick at 60 Hz
};

// Any thread: marks the calling thread.
void setCurrentAppThread(AppThread role);
// Any thread, once as it starts (a system call): gives the calling thread a name that
// `top -H` and debuggers show, at most 15 characters ("tavlo-settings").
void nameCurrentThread(const char* name);
// Any thread: the role the calling thread set, or Unknown.
AppThread currentAppThread();

#define ASSERT_APP_THREAD(role) assert(currentAppThread() == (role))
