#pragma once
// A private X server (Xvfb) for one test process, so that editor windows get real X11 native
// windows and effects can embed into them.
#include <chrono>
#include <string>
#include <sys/types.h>

class XvfbServer {
  public:
    XvfbServer() = default;
    // Terminates the server and waits for it.
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Main thread, before the Qt application exists. Starts Xvfb on a display number it picks
    // itself (-displayfd) and waits until it completes an X connection setup. False when Xvfb is
    // not on PATH or does not come up within a few seconds.
    bool start();
    // Main thread, first thing in a test main: starts the server and points Qt at it, or, when
    // only listing the tests or without Xvfb, uses Qt's offscreen platform. True with a server.
    bool startForQt(bool listingTests);
    // ":<number>", empty before a successful start.
    const std::string& display() const { return displayName; }

  private:
    // One server start: true once it serves connections on the display it picked.
    bool launch(const std::string& xvfb, std::chrono::steady_clock::time_point deadline);
    // Terminates a started server and waits for it.
    void stop();

    pid_t pid = -1;
    std::string displayName;
};
