// Translated texts from INI-style locale files: key="text" lines, blank lines and lines
// starting with ';' or '#' skipped, [section] headers ignored. A later file overrides keys of
// an earlier one. Built on one thread; read by any thread once built.
#include <tavlo/base.h>
#include <tavlo/module.h>

#include <cstring>
#include <string>
#include <unordered_map>

// Reads whole files into one hash map from key to text and answers lookups from it. A file's text
// goes through addText, which cuts it into lines, and addLine, which parses one line and stores
// its pair. Section names don't become part of the key, so the same key under two headers is one
// entry and the last line read wins. Lookups lend out pointers into the map's own strings.
struct tavlo_text_lookup {
    std::unordered_map<std::string, std::string> texts;
};

namespace {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

void addLine(tavlo_text_lookup& lookup, const std::string& rawLine) {
    std::string line = trimmed(rawLine);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
        return;
    // Splits at the first '=', so a="x=1" gives key a and text x=1.
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return;
    std::string key = trimmed(line.substr(0, equals));
    std::string value = trimmed(line.substr(equals + 1));
    if (key.empty())
        return;
    // Strips one outer pair of quotes; escapes inside stay as written. A lone quote is both front
    // and back, hence the length test.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    lookup.texts[key] = value;
}

void addText(tavlo_text_lookup& lookup, const char* text) {
    const char* line = text;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        size_t len = end ? size_t(end - line) : std::strlen(line);
        addLine(lookup, std::string(line, len));
        line += len;
        // Without a final newline this stops on the terminator, which ends the loop.
        if (*line == '\n')
            ++line;
    }
}

} // namespace

extern "C" {

tavlo_text_lookup_t* tavlo_text_lookup_create(const char* path) {
    auto* lookup = new tavlo_text_lookup;
    // A null path gives an empty lookup, to be filled by later adds.
    if (path && !tavlo_text_lookup_add(lookup, path)) {
        delete lookup;
        return nullptr;
    }
    return lookup;
}

bool tavlo_text_lookup_add(tavlo_text_lookup_t* lookup, const char* path) {
    if (!lookup || !path)
        return false;
    char* text = tavlo_read_text_file(path);
    if (!text)
        return false;
    addText(*lookup, text);
    tavlo_free(text);
    return true;
}

void tavlo_text_lookup_destroy(tavlo_text_lookup_t* lookup) {
    delete lookup;
}

bool tavlo_text_lookup_get(tavlo_text_lookup_t* lookup, const char* key, const char** out) {
    if (!lookup || !key)
        return false;
    auto found = lookup->texts.find(key);
    if (found == lookup->texts.end())
        return false;
    // The pointer holds until the lookup is destroyed or a later add overrides this key. A null
    // out just tests whether the key exists.
    if (out)
        *out = found->second.c_str();
    return true;
}

} // extern "C"
