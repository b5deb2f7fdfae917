#include "scanner/in_flight_record.h"

#include <cstdio>
#include <fstream>

#include <unistd.h>

InFlightRecord::InFlightRecord(std::string listPath)
    : path_(listPath.empty() ? std::string() : listPath + ".loading") {
    if (path_.empty())
        return;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            leftBehind_.push_back(line);
    }
}

void InFlightRecord::set(const std::vector<std::string>& paths) {
    if (path_.empty())
        return;
    if (paths.empty()) {
        std::remove(path_.c_str());
        return;
    }
    // Replaced whole, through a temporary file: the scanner may be killed at any moment,
    // also while it writes this. Bundle paths hold no line breaks worth supporting here.
    const std::string temp = path_ + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const std::string& path : paths)
            out << path << '\n';
        if (!out)
            return;
    }
    std::rename(temp.c_str(), path_.c_str());
}
