/*
 * Compares every output with all inputs and with the outputs before it, and throws at the first
 * clash, before later pairs are looked at.
 */
#include "output_paths_check.h"

#include <filesystem>
#include <system_error>

#include "command_error.h"

namespace {
// Two names of one file: the same file when both exist (links included), else the same
// absolute path once "." and ".." are resolved.
bool sameFile(const std::string& a, const std::string& b) {
    // A missing file, such as an output not made yet, can make equivalent() report an error. With
    // an error code passed it returns false instead of throwing, and the path comparison decides.
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error))
        return true;
    const std::filesystem::path left = std::filesystem::weakly_canonical(a, error);
    if (error)
        return false;
    const std::filesystem::path right = std::filesystem::weakly_canonical(b, error);
    return !error && left == right;
}
} // namespace

void refuseClashingOutputs(const std::vector<NamedPath>& written,
                           const std::vector<NamedPath>& read) {
    for (size_t i = 0; i < written.size(); ++i) {
        const auto& [path, role] = written[i];
        for (const auto& [readPath, readRole] : read)
            if (sameFile(path, readPath))
                throw usageError(role + " '" + path + "' is the " + readRole +
                                 " file: it would be overwritten while it is read");
        // Looking only at earlier outputs takes each pair once: for three, (1,0), (2,0) and (2,1).
        for (size_t j = 0; j < i; ++j)
            if (sameFile(path, written[j].first))
                throw usageError(role + " '" + path + "' names the same file as " +
                                 written[j].second + ": one file cannot hold both");
    }
}
