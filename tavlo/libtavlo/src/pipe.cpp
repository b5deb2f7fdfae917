// Child processes with separate pipes from their standard output and standard error.
//
// The child is started with posix_spawn straight from the argument vector, never through a
// shell. Every pipe end we create is close-on-exec, so a child started from one thread never
// inherits the pipes of another child started concurrently from another thread.
//
// Standard error is drained by a thread of the pipe object into memory from the start. A child
// may write more to standard error than a pipe holds before it prints anything on standard
// output; with a caller that reads standard output first (the usual pattern), an undrained
// stderr pipe would block the child and the caller forever.
//
// Threads: one reader of standard output, one reader of standard error (any threads);
// tavlo_pipe_kill from any thread until tavlo_pipe_close has returned; tavlo_pipe_close once.
#include <tavlo/base.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// More standard-error text than this is read and dropped, so a runaway child cannot exhaust
// memory while nobody reads its error stream.
constexpr size_t kMaxBufferedErrorBytes = 64u << 20;

void closeFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

// Lifecycle of the child as the pipe object sees it.
enum class ChildState {
    Running, // spawned, not yet reaped: its pid is ours and may be signalled
    Reaped,  // waited for: the pid may belong to another process now and must not be used
};

struct tavlo_pipe {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    int wakeRead = -1; // makes the drain thread stop once the child has ended
    int wakeWrite = -1;

    std::mutex childLock; // guards childState against kill racing with the reap in close
    ChildState childState = ChildState::Running;

    std::thread errDrain;
    std::mutex errLock;
    std::condition_variable errChanged;
    std::string errBuffer; // drained bytes; errReadPos marks what has been handed out
    size_t errReadPos = 0;
    bool errEnded = false;

    void drainErrors();
    void appendErrors(const char* data, size_t len);
};

void tavlo_pipe::appendErrors(const char* data, size_t len) {
    std::lock_guard<std::mutex> guard(errLock);
    size_t held = errBuffer.size() - errReadPos;
    if (held < kMaxBufferedErrorBytes)
        errBuffer.append(data, std::min(len, kMaxBufferedErrorBytes - held));
    errChanged.notify_all();
}

// Drain thread of one pipe object.
void tavlo_pipe::drainErrors() {
    char chunk[16384];
    bool stopRequested = false;
    for (;;) {
        pollfd fds[2] = {{errFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        int ready = poll(fds, stopRequested ? 1 : 2, stopRequested ? 0 : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break; // after a stop request: nothing left without waiting
        if (fds[0].revents) {
            ssize_t got = read(errFd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break; // end of stream (every writer closed it) or error
            appendErrors(chunk, size_t(got));
            continue;
        }
        if (!stopRequested && fds[1].revents) {
            // The child has ended. Whatever it wrote is in the pipe now; take that without
            // blocking (a grandchild may still hold the write end open).
            stopRequested = true;
        }
    }
    std::lock_guard<std::mutex> guard(errLock);
    errEnded = true;
    errChanged.notify_all();
}

extern "C" {

tavlo_pipe_t* tavlo_pipe_open(const tavlo_args_t* args, const char* mode) {
    if (!args || tavlo_args_count(args) == 0 || !mode || std::strcmp(mode, "r") != 0)
        return nullptr;

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, wakePipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
        pipe2(wakePipe, O_CLOEXEC) != 0) {
        for (int* p : {outPipe, errPipe, wakePipe}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
        return nullptr;
    }

    std::vector<char*> argv;
    for (size_t i = 0; i < tavlo_args_count(args); ++i)
        argv.push_back(const_cast<char*>(tavlo_args_get(args, i)));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

    // The child starts with default signal handling and nothing blocked, whatever the
    // application did to its own threads (an ignored SIGPIPE, say).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t allSignals, noSignals;
    sigfillset(&allSignals);
    sigemptyset(&noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const char* program = argv[0];
    int result = std::strchr(program, '/')
                     ? posix_spawn(&pid, program, &actions, &attributes, argv.data(), environ)
                     : posix_spawnp(&pid, program, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (result != 0) {
        for (int* p : {outPipe, errPipe, wakePipe}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
        return nullptr;
    }

    auto* pipe = new tavlo_pipe;
    pipe->pid = pid;
    pipe->outFd = outPipe[0];
    pipe->errFd = errPipe[0];
    pipe->wakeRead = wakePipe[0];
    pipe->wakeWrite = wakePipe[1];
    try {
        pipe->errDrain = std::thread([pipe] { pipe->drainErrors(); });
    } catch (const std::system_error&) {
        // Without the drain the child could block on a full error pipe: do not start it half.
        tavlo_log(TAVLO_LOG_ERROR, "Could not start the error reader of '%s'", program);
        tavlo_pipe_kill(pipe);
        {
            std::lock_guard<std::mutex> guard(pipe->errLock);
            pipe->errEnded = true;
        }
        tavlo_pipe_close(pipe);
        return nullptr;
    }
    return pipe;
}

size_t tavlo_pipe_read(tavlo_pipe_t* pipe, uint8_t* data, size_t len) {
    if (!pipe || !data || !len || pipe->outFd < 0)
        return 0;
    for (;;) {
        ssize_t got = read(pipe->outFd, data, len);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? size_t(got) : 0;
    }
}

size_t tavlo_pipe_read_err(tavlo_pipe_t* pipe, uint8_t* data, size_t len) {
    if (!pipe || !data || !len)
        return 0;
    std::unique_lock<std::mutex> guard(pipe->errLock);
    pipe->errChanged.wait(
        guard, [pipe] { return pipe->errEnded || pipe->errReadPos < pipe->errBuffer.size(); });
    size_t available = pipe->errBuffer.size() - pipe->errReadPos;
    size_t taken = std::min(len, available);
    std::memcpy(data, pipe->errBuffer.data() + pipe->errReadPos, taken);
    pipe->errReadPos += taken;
    if (pipe->errReadPos == pipe->errBuffer.size()) {
        pipe->errBuffer.clear();
        pipe->errReadPos = 0;
    }
    return taken;
}

int tavlo_pipe_pid(const tavlo_pipe_t* pipe) {
    return pipe ? int(pipe->pid) : -1;
}

void tavlo_pipe_kill(tavlo_pipe_t* pipe) {
    if (!pipe)
        return;
    std::lock_guard<std::mutex> guard(pipe->childLock);
    if (pipe->childState == ChildState::Running)
        kill(pipe->pid, SIGKILL);
}

int tavlo_pipe_close(tavlo_pipe_t* pipe) {
    if (!pipe)
        return -1;
    // Closing our end first lets a child still writing to standard output fail and end.
    closeFd(pipe->outFd);

    // Wait without reaping, so tavlo_pipe_kill never signals a pid that is no longer ours.
    siginfo_t info{};
    int waited;
    do {
        waited = waitid(P_PID, id_t(pipe->pid), &info, WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);

    int status = -1;
    {
        std::lock_guard<std::mutex> guard(pipe->childLock);
        int raw = 0;
        pid_t reaped;
        do {
            reaped = waitpid(pipe->pid, &raw, 0);
        } while (reaped < 0 && errno == EINTR);
        pipe->childState = ChildState::Reaped;
        if (reaped == pipe->pid) {
            if (WIFEXITED(raw))
                status = WEXITSTATUS(raw);
            else if (WIFSIGNALED(raw))
                status = 128 + WTERMSIG(raw);
        }
    }

    char stop = 1;
    while (write(pipe->wakeWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    if (pipe->errDrain.joinable())
        pipe->errDrain.join();
    closeFd(pipe->errFd);
    closeFd(pipe->wakeRead);
    closeFd(pipe->wakeWrite);
    delete pipe;
    return status;
}

} // extern "C"
