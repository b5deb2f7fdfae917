// Stands in for orvane-scanner beside the launcher tests, so each test chooses what the
// module sees. ORVANE_FAKE_SCANNER selects the behaviour:
//   exec   run the real scanner (ORVANE_REAL_SCANNER) with the same arguments
//   script copy ORVANE_FAKE_LIST (if set) to the list path, write ORVANE_FAKE_STDERR to
//          standard error and ORVANE_FAKE_STDOUT to standard output ORVANE_FAKE_CHUNK
//          (default 5) bytes at a time
//   flood  write 1 MiB to standard error before the completion token
//   hang   never end
//   stall  as script, then never end (a scanner stuck outside bundle code)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Small writes with pauses, so the module sees a token split over several reads.
void writeSlowly(const std::string& text, size_t chunk) {
    for (size_t at = 0; at < text.size(); at += chunk) {
        std::fwrite(text.data() + at, 1, std::min(chunk, text.size() - at), stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = env("ORVANE_FAKE_SCANNER");
    if (mode == "exec") {
        const std::string real = env("ORVANE_REAL_SCANNER");
        argv[0] = const_cast<char*>(real.c_str());
        execv(real.c_str(), argv);
        return 127;
    }
    if (mode == "hang") {
        for (;;)
            pause();
    }
    if (mode == "flood") {
        const std::string chunk(4096, 'e');
        for (int i = 0; i < 256; ++i)
            std::fwrite(chunk.data(), 1, chunk.size(), stderr);
        std::fputs("VST3_SCAN_DONE\n", stdout);
        return 0;
    }
    const std::string list = env("ORVANE_FAKE_LIST");
    if (!list.empty() && argc > 1) {
        std::ifstream source(list, std::ios::binary);
        std::ofstream(argv[1], std::ios::binary) << source.rdbuf();
    }
    std::fputs(env("ORVANE_FAKE_STDERR").c_str(), stderr);
    const std::string chunk = env("ORVANE_FAKE_CHUNK");
    writeSlowly(env("ORVANE_FAKE_STDOUT"), chunk.empty() ? 5 : std::stoul(chunk));
    while (mode == "stall")
        pause();
    return 0;
}
