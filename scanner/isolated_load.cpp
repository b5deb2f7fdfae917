#include "scanner/isolated_load.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scanner/class_reader.h"
#include "scanner/protocol_channel.h"
#include "scanner/worker_report.h"

namespace {

using Clock = std::chrono::steady_clock;

// While an ended child's output is complete but its exit not yet seen.
constexpr std::chrono::milliseconds kExitPoll{5};
// Otherwise: a child may end while a process it started still holds its pipe open, so exits
// are looked for this often even without output.
constexpr std::chrono::milliseconds kIdlePoll{50};

// The report pipe of the child this process is, for the terminate handler.
int workerReportFd = -1;

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

std::string describeCurrentException() {
    try {
        throw;
    } catch (const BundleRefused& refused) {
        return refused.what();
    } catch (const std::exception& error) {
        return std::string("exception: ") + error.what();
    } catch (...) {
        return "exception: not derived from std::exception";
    }
}

// An exception that leaves a noexcept frame (the bundle's exit function runs in the loader's
// destructor) ends in std::terminate; it is still this bundle's exception, so report it.
[[noreturn]] void reportTermination() {
    std::string reason = "terminated";
    if (std::current_exception())
        reason = describeCurrentException();
    writeAll(workerReportFd, encodeGivenUp(reason));
    _exit(1);
}

[[noreturn]] void runWorker(const std::string& path, int reportFd, int errorFd, pid_t scannerPid) {
    // A child never outlives the scanner, so a killed scan leaves no bundle code running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != scannerPid)
        _exit(1);
    // A group of its own, which the scanner ends after the child: a helper process the
    // bundle starts goes with it.
    setpgid(0, 0);
    // The fork copied the protocol channel: bundle code must not be able to write a token on
    // it, nor keep it open (and the module waiting) once the scanner has gone.
    closeProtocolChannel();
    // Nor the scanner's standard error: what the bundle prints goes through a pipe of this
    // child's own, which the scanner copies to its standard error and closes when the child
    // is reaped, so a detached helper holding it cannot hold the scan.
    if (errorFd >= 0) {
        dup2(errorFd, STDOUT_FILENO);
        dup2(errorFd, STDERR_FILENO);
        close(errorFd);
    }
    workerReportFd = reportFd;
    std::set_terminate(reportTermination);
    std::string report;
    try {
        VST3Scanner scanner;
        loadModuleClasses(scanner, path, ClassProbe::Probe);
        report = encodeListed(scanner.result);
    } catch (...) {
        report = encodeGivenUp(describeCurrentException());
    }
    std::fflush(stdout); // what the bundle printed, which goes to standard error
    writeAll(reportFd, report);
    _exit(0);
}

struct Worker {
    size_t index = 0; // into paths and verdicts
    pid_t pid = -1;
    int fd = -1;
    int errorFd = -1; // the child's standard output and error, copied to the scanner's
    std::string received;
    bool outputEnded = false;
    Clock::time_point deadline;
};

std::string endReason(int status) {
    char text[64];
    if (WIFSIGNALED(status))
        std::snprintf(text, sizeof text, "crashed (signal %d)", WTERMSIG(status));
    else if (WIFEXITED(status))
        std::snprintf(text, sizeof text, "exited with status %d", WEXITSTATUS(status));
    else
        std::snprintf(text, sizeof text, "ended abnormally");
    return text;
}

// What is still in the pipe of an ended child (the read end is non-blocking).
void drain(Worker& worker) {
    char chunk[16384];
    for (;;) {
        const ssize_t got = read(worker.fd, chunk, sizeof chunk);
        if (got > 0)
            worker.received.append(chunk, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

// What the child printed, on to the scanner's standard error; false once the pipe has ended.
bool relayErrors(int errorFd) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(errorFd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 && errno == EAGAIN;
        writeAll(STDERR_FILENO, std::string(chunk, static_cast<size_t>(got)));
    }
}

// Once the child has ended, and before it is reaped (while its zombie still holds the group
// id, which no other group can then have): whatever is left of its group (a helper it
// started) is ended, and its error pipe is read up to now and closed, whoever else still
// holds it.
void endChild(Worker& worker) {
    kill(-worker.pid, SIGKILL);
    if (worker.errorFd >= 0) {
        relayErrors(worker.errorFd);
        close(worker.errorFd);
        worker.errorFd = -1;
    }
}

void finish(Worker& worker, int status, LoadVerdict& verdict) {
    drain(worker);
    close(worker.fd);
    worker.fd = -1;
    if (!decodeReport(worker.received, verdict)) {
        verdict.kind = LoadVerdict::Kind::GivenUp;
        verdict.reason = endReason(status);
    }
}

bool startWorker(Worker& worker, const std::string& path, const IsolationLimits& limits,
                 LoadVerdict& verdict) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        verdict.reason = std::string("no pipe for its loader: ") + std::strerror(errno);
        return false;
    }
    // Without an error pipe the child prints to the scanner's standard error as before.
    int errorFds[2] = {-1, -1};
    if (pipe2(errorFds, O_CLOEXEC | O_NONBLOCK) != 0)
        errorFds[0] = errorFds[1] = -1;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t scannerPid = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        fcntl(fds[1], F_SETFL, 0); // the child writes blocking
        if (errorFds[0] >= 0) {
            close(errorFds[0]);
            fcntl(errorFds[1], F_SETFL, 0);
        }
        runWorker(path, fds[1], errorFds[1], scannerPid);
    }
    close(fds[1]);
    if (errorFds[1] >= 0)
        close(errorFds[1]);
    if (pid < 0) {
        verdict.reason = std::string("no process for its loader: ") + std::strerror(errno);
        close(fds[0]);
        if (errorFds[0] >= 0)
            close(errorFds[0]);
        return false;
    }
    setpgid(pid, pid); // also here, so that the group exists before the child runs on
    worker.pid = pid;
    worker.fd = fds[0];
    worker.errorFd = errorFds[0];
    worker.deadline = Clock::now() + limits.timeout;
    return true;
}

int reap(pid_t pid, int options) {
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, options);
    } while (result < 0 && errno == EINTR);
    return result == pid ? status : -1;
}

// The child has ended (it is not reaped yet); also true when it cannot be waited for at all,
// so that no caller waits for it forever.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    return result != 0 || info.si_pid == pid;
}

} // namespace

std::string timedOutReason(std::chrono::milliseconds timeout) {
    char text[64];
    std::snprintf(text, sizeof text, "timed out after %g s",
                  static_cast<double>(timeout.count()) / 1000.0);
    return text;
}

std::vector<LoadVerdict> loadBundlesIsolated(const std::vector<std::string>& paths,
                                             const IsolationLimits& limits,
                                             const InFlightChanged& inFlightChanged) {
    std::vector<LoadVerdict> verdicts(paths.size());
    std::vector<Worker> running;
    const size_t jobs = std::max(1u, limits.jobs);
    size_t next = 0;
    char chunk[16384];
    auto report = [&](size_t starting) {
        if (!inFlightChanged)
            return;
        std::vector<std::string> loading;
        for (const Worker& worker : running)
            loading.push_back(paths[worker.index]);
        for (size_t index = next; index < next + starting; ++index)
            loading.push_back(paths[index]);
        inFlightChanged(loading);
    };

    while (next < paths.size() || !running.empty()) {
        printProgress(); // each turn ends within kIdlePoll, however long a bundle takes
        const size_t starting = std::min(jobs - running.size(), paths.size() - next);
        if (starting > 0)
            report(starting); // recorded before any of their code runs
        while (running.size() < jobs && next < paths.size()) {
            Worker worker;
            worker.index = next;
            verdicts[next].path = paths[next];
            if (startWorker(worker, paths[next], limits, verdicts[next]))
                running.push_back(worker);
            ++next;
        }
        if (running.empty())
            continue;

        // Wait for output, or the nearest deadline.
        std::vector<pollfd> fds;
        Clock::time_point wake = Clock::time_point::max();
        bool anyEnded = false;
        for (const Worker& worker : running) {
            wake = std::min(wake, worker.deadline);
            if (worker.outputEnded)
                anyEnded = true;
            else
                fds.push_back({worker.fd, POLLIN, 0});
            if (worker.errorFd >= 0)
                fds.push_back({worker.errorFd, POLLIN, 0});
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        wait = std::min(wait, anyEnded ? kExitPoll : kIdlePoll);
        const int timeoutMs = static_cast<int>(std::max<long long>(0, wait.count() + 1));
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;

        for (Worker& worker : running) {
            for (const pollfd& polled : fds) {
                if (polled.fd == worker.errorFd && polled.revents != 0 &&
                    !relayErrors(worker.errorFd)) {
                    close(worker.errorFd); // ended: every holder closed it
                    worker.errorFd = -1;
                }
            }
            if (worker.outputEnded)
                continue;
            for (const pollfd& polled : fds) {
                if (polled.fd != worker.fd || polled.revents == 0)
                    continue;
                const ssize_t got = read(worker.fd, chunk, sizeof chunk);
                if (got > 0)
                    worker.received.append(chunk, static_cast<size_t>(got));
                else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    worker.outputEnded = true;
            }
        }

        const Clock::time_point now = Clock::now();
        bool ended = false;
        for (auto it = running.begin(); it != running.end();) {
            Worker& worker = *it;
            LoadVerdict& verdict = verdicts[worker.index];
            if (hasEnded(worker.pid)) {
                endChild(worker);
                finish(worker, reap(worker.pid, 0), verdict);
            } else if (now >= worker.deadline) {
                kill(worker.pid, SIGKILL);
                while (!hasEnded(worker.pid))
                    std::this_thread::sleep_for(kExitPoll);
                endChild(worker);
                reap(worker.pid, 0);
                close(worker.fd);
                verdict.kind = LoadVerdict::Kind::GivenUp;
                verdict.reason = timedOutReason(limits.timeout);
            } else {
                ++it;
                continue;
            }
            it = running.erase(it);
            ended = true;
        }
        if (ended && next >= paths.size())
            report(0);
    }
    return verdicts;
}
