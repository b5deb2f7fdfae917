// Locale files come from disk and may be anything: load one and look a key up.
#include <tavlo/base.h>
#include <tavlo/module.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = P_tmpdir "/tavlo-fuzz-locale-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    tavlo_text_lookup_t* lookup = tavlo_text_lookup_create(path);
    const char* text = nullptr;
    tavlo_text_lookup_get(lookup, "VST3.Plugin", &text);
    tavlo_text_lookup_destroy(lookup);
    unlink(path);
    return 0;
}
