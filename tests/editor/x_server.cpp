// Starting and stopping the test's Xvfb.
#include "x_server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// True when the server behind the local socket `address` completes an X connection setup.
bool completesSetup(const sockaddr_un& address, socklen_t length) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool accepted = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        // Little-endian, protocol 11.0, no authorisation; the reply's first byte is 1 on success.
        const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        unsigned char reply = 0;
        pollfd p{fd, POLLIN, 0};
        accepted = write(fd, setup, sizeof(setup)) == ssize_t(sizeof(setup)) &&
                   poll(&p, 1, 2000) == 1 && read(fd, &reply, 1) == 1 && reply == 1;
    }
    close(fd);
    return accepted;
}

// True when both local sockets of the display serve X connections. Clients (Qt through xcb,
// effects through Xlib) try the abstract socket first and the socket file second; a server that
// lost the race for one of them to another server (one still shutting down, say) is not usable.
bool serverAccepts(int display) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    sockaddr_un file{};
    file.sun_family = AF_UNIX;
    std::strncpy(file.sun_path, path.c_str(), sizeof(file.sun_path) - 1);
    sockaddr_un abstract{};
    abstract.sun_family = AF_UNIX;
    std::memcpy(abstract.sun_path + 1, path.data(), path.size()); // leading NUL: abstract
    const auto abstractLength = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    return completesSetup(file, sizeof(file)) && completesSetup(abstract, abstractLength);
}

} // namespace

XvfbServer::~XvfbServer() {
    stop();
}

void XvfbServer::stop() {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    displayName.clear();
}

bool XvfbServer::start() {
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty())
        return false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (launch(xvfb, deadline))
            return true;
        // Another test's server held part of the display; by the next try it is usually gone.
        stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool XvfbServer::launch(const std::string& xvfb, std::chrono::steady_clock::time_point deadline) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // The read end stays with us; the write end is where Xvfb reports its display number.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string writeFd = std::to_string(fds[1]);
    std::vector<std::string> args = {xvfb,           "-displayfd", writeFd, "-screen", "0",
                                     "1280x1024x24", "-nolisten",  "tcp",   "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // fork rather than posix_spawn: the server must die with the test process, also when a
    // crashing effect takes that down. No other thread runs yet, so the child may do more than
    // async-signal-safe calls before exec.
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execv(xvfb.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }

    std::string number;
    while (Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return false;
    // Xvfb reports its number before it serves connections: wait for that, briefly.
    const auto ready = std::min(deadline, Clock::now() + std::chrono::seconds(2));
    while (Clock::now() < ready) {
        if (serverAccepts(std::atoi(number.c_str()))) {
            displayName = ":" + number;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool XvfbServer::startForQt(bool listingTests) {
    if (!listingTests && start()) {
        setenv("DISPLAY", display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return false;
}
