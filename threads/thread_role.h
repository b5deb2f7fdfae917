#pragma once
// The threads of the module, named once. Each host thread gets its role where it enters our
// code (a ThreadRoleScope in the filter callbacks and the main thread's entry points); a
// thread without a role is recognised as the main thread through Qt (timers, queued calls and
// deferred deletions the Qt event loop runs), and passes no other check. Checks at the hosting
// core's and the editor's entry points are thread-local compares and run in every build: a call
// on the wrong thread is logged once per call site (and stops debug builds).
#include <QCoreApplication>
#include <QThread>

#include <tavlo/base.h>

#include <atomic>
#include <cassert>
#include <cstdint>

namespace orvane {

enum class ThreadRole : uint8_t {
    unknown,        // a thread that has not come through one of our entry points
    main,           // the main thread: property sheet, editor windows and the effect's editor
                    // calls, effect destruction, output-change drains, queued restarts
    settings,       // the host thread that applies settings: create, update, save, destroy
    audio,          // the filtered source's audio thread: filter_audio, processBlock
    sidechainAudio, // the side-chain source's audio thread: the capture callback
    video,          // the host's video thread: video_tick
    scannerReader,  // the module's reader of the scanner's output
};

inline const char* threadRoleName(ThreadRole role) {
    switch (role) {
    case ThreadRole::unknown:
        return "unknown";
    case ThreadRole::main:
        return "main";
    case ThreadRole::settings:
        return "settings";
    case ThreadRole::audio:
        return "audio";
    case ThreadRole::sidechainAudio:
        return "side-chain audio";
    case ThreadRole::video:
        return "video";
    case ThreadRole::scannerReader:
        return "scanner reader";
    }
    return "unknown";
}

namespace detail {
// In the static TLS block: the module is a shared object the host opens and closes, and a
// variable in a closed object's dynamic TLS would leave a stale entry behind for tools that
// walk every thread's TLS (LeakSanitizer at exit). One byte fits the loader's reserve.
inline thread_local ThreadRole currentRole __attribute__((tls_model("initial-exec"))) =
    ThreadRole::unknown;
inline ThreadRole& roleSlot() {
    return currentRole;
}
} // namespace detail

// Any thread: the role the calling thread came in with; unknown outside our entry points.
inline ThreadRole currentThreadRole() {
    return detail::roleSlot();
}

// Gives the calling thread a role for as long as it runs inside one of our entry points; the
// previous role comes back on exit (a host may call settings callbacks on its main thread).
class ThreadRoleScope {
  public:
    explicit ThreadRoleScope(ThreadRole role) : previous(detail::roleSlot()) {
        detail::roleSlot() = role;
    }
    ~ThreadRoleScope() { detail::roleSlot() = previous; }
    ThreadRoleScope(const ThreadRoleScope&) = delete;
    ThreadRoleScope& operator=(const ThreadRoleScope&) = delete;

  private:
    ThreadRole previous;
};

namespace detail {
// Set once by a test or tool main that drives the hosting core directly, playing every role on
// threads of its own; never set in the module.
inline std::atomic<bool> rolelessThreadsTrusted{false};
} // namespace detail

// The main thread of a test or tool that calls the hosting core without coming through the
// filter's entry points: from then on a thread without a role passes every check except one
// for the main thread alone, which still asks Qt.
inline void trustThreadsWithoutRole() {
    detail::rolelessThreadsTrusted.store(true, std::memory_order_relaxed);
}

// Any thread: true when the calling thread may run code meant for `expected` (or for
// `alternative`). A thread without a role entered through none of our doors: it is the main
// thread when Qt says so (true as well while no Qt application exists), and passes a check
// that admits the main thread only then; every other check fails for it, unless the process
// trusts threads without a role (trustThreadsWithoutRole).
inline bool onThread(ThreadRole expected, ThreadRole alternative = ThreadRole::unknown) {
    const ThreadRole role = detail::roleSlot();
    if (role == expected || (alternative != ThreadRole::unknown && role == alternative))
        return true;
    if (role != ThreadRole::unknown)
        return false;
    const bool onlyMain = expected == ThreadRole::main &&
                          (alternative == ThreadRole::unknown || alternative == ThreadRole::main);
    const bool admitsMain = expected == ThreadRole::main || alternative == ThreadRole::main;
    const QCoreApplication* app = QCoreApplication::instance();
    const bool qtMain = app == nullptr || app->thread() == QThread::currentThread();
    if (onlyMain)
        return qtMain;
    if (admitsMain && qtMain)
        return true;
    return detail::rolelessThreadsTrusted.load(std::memory_order_relaxed);
}

// A call of `where` on a thread of the wrong role: one log line per call site.
inline void reportWrongThread(std::atomic<bool>& reported, const char* where, ThreadRole expected) {
    if (!reported.exchange(true, std::memory_order_relaxed))
        tavlo_log(TAVLO_LOG_ERROR, "%s called on the %s thread; it belongs to the %s thread", where,
                  threadRoleName(currentThreadRole()), threadRoleName(expected));
    assert(false && "called on the wrong thread");
}

} // namespace orvane

// Checks that the calling thread has the role; every build.
#define ORVANE_CHECK_THREAD(role) ORVANE_CHECK_THREAD_EITHER(role, unknown)
// Checks that the calling thread has one of the two roles; every build.
#define ORVANE_CHECK_THREAD_EITHER(role, alternative)                                              \
    do {                                                                                           \
        if (!orvane::onThread(orvane::ThreadRole::role, orvane::ThreadRole::alternative)) {        \
            static std::atomic<bool> orvaneReported{false};                                        \
            orvane::reportWrongThread(orvaneReported, __func__, orvane::ThreadRole::role);         \
        }                                                                                          \
    } while (false)
