#include "scene_bounds.h"

#include <cstdio>
#include <fstream>

#include <sys/stat.h>

#include "command_error.h"

namespace {

std::string mebibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    return text;
}

// Counts the values of JSON text: each string, number, literal, array and object is one. Only
// the structure is looked at: a value starts after "[", "," or ":" (or at the top), so
// counting those, plus the top value, is enough; strings are skipped with their escapes.
class ValueCounter {
  public:
    void feed(const char* data, size_t size) {
        for (size_t at = 0; at < size; ++at) {
            const char c = data[at];
            if (inString_) {
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"')
                    inString_ = false;
                continue;
            }
            if (c == '"')
                inString_ = true;
            else if (c == '[' || c == ',' || c == ':')
                ++values_;
        }
    }
    size_t values() const { return values_ + 1; }

  private:
    size_t values_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
};

} // namespace

void checkSceneFileBounds(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    if (static_cast<unsigned long long>(status.st_size) > kSceneFileLimit)
        throw usageError(
            "the scene file '" + path + "' is " + mebibytes(static_cast<double>(status.st_size)) +
            "; no scene is larger than " + mebibytes(kSceneFileLimit) + ", so it is not read");
    std::ifstream file(path, std::ios::binary);
    ValueCounter counter;
    char chunk[65536];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        counter.feed(chunk, static_cast<size_t>(file.gcount()));
        if (counter.values() > kSceneValueLimit)
            throw usageError("the scene file '" + path + "' holds more than " +
                             std::to_string(kSceneValueLimit) +
                             " values; no scene holds that many, so it is not read");
    }
}
