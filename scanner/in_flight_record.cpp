#include "scanner/in_flight_record.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "tavlo/text/line_escape.h"

namespace {

// First line of a record; a file without it is the older form, one bundle path per line.
const char* const kHeader = "orvane-loading 2";

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

unsigned long long processStartTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return 0;
    // The name (field 2) is in parentheses and may hold anything: count fields after the last
    // ")". The start time is field 22, the 20th after the name.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && (fields >> field); ++index) {
        if (index == 22)
            return std::strtoull(field.c_str(), nullptr, 10);
    }
    return 0;
}

InFlightRecord::InFlightRecord(std::string listPath)
    : path_(listPath.empty() ? std::string() : listPath + ".loading") {
    if (path_.empty())
        return;
    selfStart_ = processStartTime(static_cast<long>(getpid()));
    std::ifstream in(path_);
    std::string line;
    if (!std::getline(in, line))
        return;
    if (line != kHeader) {
        // The older form: paths only, nothing known of the scanner that wrote it.
        do {
            if (!line.empty())
                leftBehind_.push_back(line);
        } while (std::getline(in, line));
        return;
    }
    long ownerPid = 0;
    unsigned long long ownerStart = 0;
    while (std::getline(in, line)) {
        if (startsWith(line, "owner ")) {
            std::istringstream(line.substr(6)) >> ownerPid >> ownerStart;
        } else if (line == "retrying") {
            leftWhileRetrying_ = true;
        } else if (startsWith(line, "path ") && line.size() > 5) {
            leftBehind_.push_back(tavlo::unescapeLine(line.substr(5)));
        }
    }
    // A scanner that still runs has left nothing behind (it clears its record itself).
    if (ownerPid > 0 && ownerStart != 0 && processStartTime(ownerPid) == ownerStart) {
        leftBehind_.clear();
        leftWhileRetrying_ = false;
    }
}

void InFlightRecord::set(const std::vector<std::string>& paths, bool retrying) {
    if (path_.empty())
        return;
    if (paths.empty()) {
        std::remove(path_.c_str());
        return;
    }
    // Replaced whole, through a temporary file: the scanner may be killed at any moment,
    // also while it writes this.
    const std::string temp = path_ + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << kHeader << '\n'
            << "owner " << static_cast<long>(getpid()) << ' ' << selfStart_ << '\n';
        if (retrying)
            out << "retrying\n";
        for (const std::string& path : paths)
            out << "path " << tavlo::escapeLine(path) << '\n';
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return;
        }
    }
    std::rename(temp.c_str(), path_.c_str());
}
