#pragma once
// What a task run on another thread gave back, for the thread that waits for it (the command
// thread waiting on the settings or the main thread): its result, or the exit code and text of
// what it threw.
//
// The exception itself never crosses: the running thread copies its text, and the waiting
// thread throws a CommandError of its own. libstdc++ counts the references to an exception and
// to its text inside its own library, where ThreadSanitizer does not see them; a handed-over
// exception that the running thread happened to free last was reported as freed while the
// waiting thread read its text.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "command_error.h"

// Lives on the waiting thread's stack: task(fn) gives the function to post, take() waits.
template <typename Result> class ThreadOutcome {
  public:
    // The waiting thread, once, before posting. fn must outlive the task's run, which take()
    // ensures. A task dropped without running wakes take() with an error (a broken promise).
    template <typename Fn> std::function<void()> task(Fn& fn) {
        auto done = std::make_shared<std::promise<void>>();
        finished_ = done->get_future();
        return [this, &fn, done] {
            capture(fn);
            done->set_value(); // last touch of this object
        };
    }

    // The waiting thread, once: waits for the task, then gives the result or throws.
    Result take() {
        finished_.get();
        if (failed_)
            throw CommandError(exitCode_, message_);
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return std::move(*value_);
    }

  private:
    // The running thread: runs fn and keeps what it gave.
    template <typename Fn> void capture(Fn& fn) {
        try {
            if constexpr (std::is_void_v<Result>)
                fn();
            else
                value_.emplace(fn());
        } catch (const CommandError& error) {
            fail(error.exitCode(), error.what());
        } catch (const std::exception& error) {
            fail(exitFailure, error.what());
        } catch (...) {
            fail(exitFailure, "unknown error");
        }
    }
    void fail(int exitCode, const char* message) {
        failed_ = true;
        exitCode_ = exitCode;
        message_ = message; // a copy of the text, not a share of it
    }

    struct Nothing {};
    std::future<void> finished_;
    std::optional<std::conditional_t<std::is_void_v<Result>, Nothing, Result>> value_;
    bool failed_ = false;
    int exitCode_ = exitFailure;
    std::string message_;
};
