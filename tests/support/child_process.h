#pragma once
// Runs a program as a child with its own environment and captures both output streams.
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ChildResult {
    int exitStatus = -1; // exit status, or -1 when ended by a signal
    int signal = 0;      // the signal that ended it, or 0
    std::string out;
    std::string err;
};

struct ChildOptions {
    // Added to (or replacing in) the parent's environment; a nullopt value unsets the name.
    std::map<std::string, std::optional<std::string>> env;
    std::string workingDirectory;    // empty: the parent's
    bool asUnprivilegedUser = false; // run as "nobody" (the caller must be root)
};

ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// uid/gid of "nobody", when the system has that user.
bool unprivilegedIds(unsigned& uid, unsigned& gid);
