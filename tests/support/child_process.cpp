/*
 * Forks, sets up the environment, folder and user in the child, and then executes the program. The
 * parent drains both output pipes together until they close, and only then collects the exit
 * status or signal. Setup errors before the fork throw; later ones in the child appear as exit
 * status 126 or 127.
 */
#include "child_process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

bool unprivilegedIds(unsigned& uid, unsigned& gid) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return false;
    // Copied out because getpwnam returns static storage that a later lookup may overwrite.
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return true;
}

ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes
    // stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    unsigned uid = 0, gid = 0;
    // Looked up before the fork, so a failure can still be thrown to the caller.
    if (options.asUnprivilegedUser && !unprivilegedIds(uid, gid))
        throw std::runtime_error("no user nobody");

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        for (const auto& [name, value] : options.env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(127);
        // The order matters: after setuid the process may no longer change its groups.
        if (options.asUnprivilegedUser &&
            (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path.
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(127);
    }
    // While the parent held a write end, its reads would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);

    ChildResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Waiting on both pipes keeps the child from blocking on a full one while the other is read.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(count));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
