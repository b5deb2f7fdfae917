#include "scanner/in_flight_record.h"

#include <cstdio>
#include <fstream>
#include <sstream>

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
    // Written in place and small: a scanner killed mid-write leaves a shorter record, which
    // only narrows the suspects. Bundle paths hold no line breaks worth supporting here.
    std::ofstream out(path_, std::ios::trunc);
    for (const std::string& path : paths)
        out << path << '\n';
}
