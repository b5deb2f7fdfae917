// Child process for the pipe tests. Modes:
//   stderr-first <bytes>  writes <bytes> bytes to stderr, then "done\n" to stdout
//   exit <code>           exits with <code>
//   signal <number>       ends itself with that signal
//   list-fds              prints every open descriptor above 2, one per line
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

void writeAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t written = write(fd, data, len);
        if (written <= 0)
            std::exit(10);
        data += written;
        len -= size_t(written);
    }
}

int listFds() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return 11;
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd > 2 && fd != own)
            std::printf("%d\n", fd);
    }
    closedir(dir);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "stderr-first" && argc == 3) {
        std::vector<char> noise(std::strtoul(argv[2], nullptr, 10), 'e');
        writeAll(2, noise.data(), noise.size());
        writeAll(1, "done\n", 5);
        return 0;
    }
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "signal" && argc == 3) {
        std::signal(std::atoi(argv[2]), SIG_DFL);
        raise(std::atoi(argv[2]));
        return 12;
    }
    if (mode == "list-fds")
        return listFds();
    return 2;
}
