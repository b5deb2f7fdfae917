/*
 * Sorts log lines into failure reasons per filter while effects load. The watcher recognises two
 * line prefixes: filter lines carry a name, effect lines do not and are credited to the filter
 * that last announced a load. Both the watcher and the reader work on one shared record under its
 * mutex.
 */
#include "effect_load_log.h"

#include <algorithm>

namespace {
constexpr const char* pluginPrefix = "[VST3 Plugin:] ";
constexpr const char* filterPrefix = "[VST3 filter ('";
constexpr const char* filterSuffix = "')]: ";

// Lines the effect's load writes that tell what it found rather than what went wrong.
bool isInformation(const std::string& text) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const char* start : {"Input audio buses", "Latency of the plugin", "Editor view",
                              "VST3 does not provide", "Plugin ", "filter applied"}) {
        if (text.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}
// A load that tries a second way (linked mono instances after the host's layout) may fail
// both for the same reason: it is told once.
void addOnce(std::vector<std::string>& lines, std::string text) {
    // Compares whole trimmed lines and keeps the first, so the order stays oldest first.
    if (std::find(lines.begin(), lines.end(), text) == lines.end())
        lines.push_back(std::move(text));
}
} // namespace

LogRelay::Watcher EffectLoadLog::watcher() {
    // The callback holds its own reference, so the record stays alive even if the log object is
    // destroyed first.
    std::shared_ptr<Shared> shared = shared_;
    return [shared](int, const std::string& line) {
        if (line.rfind(filterPrefix, 0) == 0) {
            size_t nameStart = std::char_traits<char>::length(filterPrefix);
            size_t nameEnd = line.find(filterSuffix, nameStart);
            if (nameEnd == std::string::npos)
                return;
            std::string name = line.substr(nameStart, nameEnd - nameStart);
            std::string text =
                trimmed(line.substr(nameEnd + std::char_traits<char>::length(filterSuffix)));
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (text.rfind("filter applied", 0) == 0) {
                // A new load starts with empty lists, so reasons from an earlier load under the
                // same name do not linger.
                shared->current = name;
                shared->lines[name].clear();
                shared->filterLines[name].clear();
            } else if (!isInformation(text)) {
                addOnce(shared->filterLines[name], std::move(text));
            }
        } else if (line.rfind(pluginPrefix, 0) == 0) {
            std::string text = trimmed(line.substr(std::char_traits<char>::length(pluginPrefix)));
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Before the first load is announced there is no filter to credit, and the line is
            // dropped.
            if (!shared->current.empty() && !isInformation(text))
                addOnce(shared->lines[shared->current], std::move(text));
        }
    };
}

std::vector<std::string> EffectLoadLog::failureLines(const std::string& filterName) const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    auto found = shared_->lines.find(filterName);
    if (found != shared_->lines.end() && !found->second.empty())
        return found->second;
    found = shared_->filterLines.find(filterName);
    return found == shared_->filterLines.end() ? std::vector<std::string>() : found->second;
}
