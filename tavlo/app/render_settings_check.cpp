/*
 * Tests the --set options in two steps: it first gathers the keys of the filter types in use, then
 * holds shared settings against all filters and each filter's own settings against its own type.
 * The first bad value or key ends the check with an exception.
 */
#include "render_settings_check.h"

#include <algorithm>
#include <map>

#include "command_error.h"
#include "filter_queries.h"
#include "vst3_filter_keys.h"

namespace {
bool isStateKey(const std::string& key) {
    return key == vst3_filter_keys::kState || key == vst3_filter_keys::kControllerState;
}

std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ", ") + key;
    return text;
}

// Keys per filter type; a type missing from the map does not tell.
using KnownKeys = std::map<std::string, std::vector<std::string>>;

// True for a type without an entry, but an entry with an empty list refuses every key, so the two
// cases must stay distinct.
bool knows(const KnownKeys& known, const std::string& type, const std::string& key) {
    auto found = known.find(type);
    return found == known.end() ||
           std::find(found->second.begin(), found->second.end(), key) != found->second.end();
}

// Goes through the types in the map's sorted order and drops a key already taken from an earlier
// type, so the error text names it once.
std::vector<std::string> allKeys(const KnownKeys& known) {
    std::vector<std::string> keys;
    for (const auto& [type, typeKeys] : known)
        for (const std::string& key : typeKeys)
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
    return keys;
}

void checkValue(const std::string& key, const std::string& value) {
    if (isStateKey(key) && !isStateText(value))
        throw usageError("--set " + key +
                         "=...: the state must be hexadecimal text of even "
                         "length (two digits per byte), as a saved scene holds it");
}
} // namespace

bool isStateText(const std::string& text) {
    // all_of is true for an empty text, so that passes; "0a1" fails on its length and "0a1g" on
    // its last character. The cast matters because isxdigit is undefined for negative char values.
    return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

void checkCommandLineSettings(AppRuntime& runtime, const RenderOptions& options) {
    KnownKeys known;
    for (const FilterRequest& filter : options.filters) {
        if (known.count(filter.type))
            continue;
        std::vector<std::string> keys;
        if (knownSettingsKeys(runtime, filter.type, keys))
            known[filter.type] = keys;
    }
    auto unknown = [&](const std::string& key, const std::string& who) {
        return usageError("--set " + key + "=...: " + who + " the key '" + key +
                          "'; the known keys are: " + joined(allKeys(known)));
    };
    for (const auto& setting : options.sharedSettings) {
        const std::string& key = setting.first;
        checkValue(key, setting.second);
        // Without filters any_of is false, so a shared setting is then refused whatever its key.
        bool anyKnows =
            std::any_of(options.filters.begin(), options.filters.end(),
                        [&](const FilterRequest& f) { return knows(known, f.type, key); });
        if (!anyKnows)
            throw unknown(key, "no filter of the command line knows");
    }
    for (size_t i = 0; i < options.filters.size(); ++i) {
        const FilterRequest& filter = options.filters[i];
        for (const auto& [key, value] : filter.settings) {
            checkValue(key, value);
            if (!knows(known, filter.type, key))
                throw unknown(key, filter.type + " " + std::to_string(i + 1) + " does not know");
        }
    }
}
