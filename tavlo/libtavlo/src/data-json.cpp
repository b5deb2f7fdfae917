// Settings data as JSON text and files: parsing (comments and trailing commas accepted),
// pretty-printed writing in insertion order, and the crash-safe save with its backup.
// Whichever thread owns the data object (see data.h).
#include <tavlo/base.h>
#include <tavlo/data.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include "data-tree.h"
#include "owned-text.h"
#include "tavlo/text/json_quote.h"

namespace tavlo {
namespace {

// Turns JSON text into a tavlo_data_t tree and back, and loads and saves that text as files. On
// the way in, parseJsonObject lets jsoncpp build its own tree, which objectFromJson and fromJson
// convert by calling each other level by level. On the way out, writeJson gathers the whole text
// in one string through appendObject, appendArray and appendValue before a file is opened. The
// safe save and the safe load belong together: the load finds the backup only when it is given the
// extension the save used. The C functions at the end report failure as NULL or false.
DataValue fromJson(const Json::Value& json);

tavlo_data_t* objectFromJson(const Json::Value& json) {
    // jsoncpp keeps members sorted by name; their offsets in the text give back the order in
    // which the file listed them.
    std::vector<std::string> names = json.getMemberNames();
    // For {"b": 1, "a": 2} the names arrive as a, b; the value of b starts earlier in the text, so
    // sorting gives b, a. A key listed twice has one entry, with the last value and that value's
    // position.
    std::stable_sort(names.begin(), names.end(),
                     [&json](const std::string& a, const std::string& b) {
                         return json[a].getOffsetStart() < json[b].getOffsetStart();
                     });
    tavlo_data_t* object = tavlo_data_create();
    // slot appends names it has not seen, so walking the sorted list makes the file's order the
    // insertion order that appendObject later writes.
    for (const std::string& name : names)
        object->slot(name.c_str()).value = fromJson(json[name]);
    return object;
}

DataValue fromJson(const Json::Value& json) {
    switch (json.type()) {
    case Json::nullValue:
        return DataValue();
    case Json::booleanValue:
        return DataValue::makeBool(json.asBool());
    case Json::intValue:
        return DataValue::makeInt(json.asInt64());
    case Json::uintValue:
        // An unsigned number that fits a signed 64-bit integer stays an integer. A larger one,
        // such as 18446744073709551615, becomes a double and keeps its size but not each digit.
        if (json.isInt64())
            return DataValue::makeInt(json.asInt64());
        return DataValue::makeDouble(json.asDouble());
    case Json::realValue:
        return DataValue::makeDouble(json.asDouble());
    case Json::stringValue:
        return DataValue::makeString(json.asString());
    case Json::arrayValue: {
        tavlo_data_array_t* array = tavlo_data_array_create();
        for (const Json::Value& item : json)
            array->items.push_back(fromJson(item));
        DataValue value = DataValue::makeArray(array);
        // Creating the array gave one reference and makeArray took a second; dropping the first
        // leaves value as the sole owner. The object case below does the same.
        tavlo_data_array_release(array);
        return value;
    }
    case Json::objectValue: {
        tavlo_data_t* object = objectFromJson(json);
        DataValue value = DataValue::makeObject(object);
        tavlo_data_release(object);
        return value;
    }
    }
    return DataValue();
}

// Seventeen significant digits are enough to read back the same double: 0.1 is written as
// 0.10000000000000001. A value that prints as bare digits gets a suffix, so 3 becomes 3.0 and
// fromJson makes a Double of it, not an Int. NaN and infinity come back as a null value.
void appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null"; // JSON has no NaN or infinity
        return;
    }
    char text[32];
    snprintf(text, sizeof text, "%.17g", value);
    out += text;
    // Keep it a floating-point number when read back.
    if (!std::strpbrk(text, ".eEn"))
        out += ".0";
}

void appendIndent(std::string& out, int depth) {
    out.append(size_t(depth) * 4, ' ');
}

void appendValue(std::string& out, const DataValue& value, int depth);

// depth is the level of the line that holds the opening brace: members go one level deeper and the
// closing brace returns to depth. The brace itself is not indented, because it follows a key on
// the same line.
void appendObject(std::string& out, const tavlo_data_t* object, int depth) {
    if (object->members.empty()) {
        out += "{}";
        return;
    }
    out += "{\n";
    for (size_t i = 0; i < object->members.size(); ++i) {
        appendIndent(out, depth + 1);
        tavlo::appendJsonQuoted(out, object->members[i]->name);
        out += ": ";
        appendValue(out, object->members[i]->value, depth + 1);
        // The comma goes after each member but the last, so the output is strict JSON although the
        // parser here would accept a trailing comma.
        out += i + 1 < object->members.size() ? ",\n" : "\n";
    }
    appendIndent(out, depth);
    out += '}';
}

void appendArray(std::string& out, const tavlo_data_array_t* array, int depth) {
    if (array->items.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (size_t i = 0; i < array->items.size(); ++i) {
        appendIndent(out, depth + 1);
        appendValue(out, array->items[i], depth + 1);
        out += i + 1 < array->items.size() ? ",\n" : "\n";
    }
    appendIndent(out, depth);
    out += ']';
}

void appendValue(std::string& out, const DataValue& value, int depth) {
    switch (value.kind()) {
    case DataValue::Kind::Null:
        out += "null";
        break;
    case DataValue::Kind::Bool:
        out += value.boolValue() ? "true" : "false";
        break;
    case DataValue::Kind::Int:
        out += std::to_string(value.intValue());
        break;
    case DataValue::Kind::Double:
        appendDouble(out, value.doubleValue());
        break;
    case DataValue::Kind::String:
        tavlo::appendJsonQuoted(out, value.stringValue());
        break;
    case DataValue::Kind::Object:
        appendObject(out, value.object(), depth);
        break;
    case DataValue::Kind::Array:
        appendArray(out, value.array(), depth);
        break;
    }
}

// Writes all of text to a new file at path and flushes it to the disk.
bool writeFileDurably(const std::string& path, const std::string& text) {
    // The mode applies only when the file is created. An existing file is emptied at once, which
    // is why saveJsonSafely points this at a temporary name.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is retried; a result of zero counts as failure, or the loop might never
    // end.
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= size_t(written);
    }
    if (ok && fsync(fd) != 0)
        ok = false;
    // The descriptor is closed after a failed write too, so it does not leak. Some file systems
    // report a write error only here, so the result counts.
    if (close(fd) != 0)
        ok = false;
    return ok;
}

// Makes a completed rename survive a crash of the machine as well.
void syncParentFolder(const std::string& path) {
    size_t slash = path.rfind('/');
    // The folder of "conf/a.json" is "conf", of "/a.json" it is "/", and a bare "a.json" gives
    // ".". Failures are ignored, as the new file is already in place by then.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// With path "s.json" and the extensions "tmp" and "bak", the new text goes to s.json.tmp, the
// current file is kept as s.json.bak, and the rename then puts the new text at s.json in one step.
// The temporary file lies in the same folder because rename cannot cross file systems. The order
// matters: the current file is left alone until the new text is flushed to the disk.
bool saveJsonSafely(tavlo_data_t* data, const char* path, const char* temp_ext,
                    const char* backup_ext) {
    std::string target(path);
    std::string temp = target + "." + temp_ext;
    if (!tavlo::writeFileDurably(temp, tavlo::writeJson(data))) {
        unlink(temp.c_str());
        return false;
    }
    if (backup_ext && *backup_ext && tavlo::fileExists(target)) {
        // The backup is a second link to the current file, so that path itself never goes
        // missing; renaming it away is the fallback where links are not possible.
        std::string backup = target + "." + backup_ext;
        // link refuses a name that exists, so the previous backup has to go first. On a first save
        // there is none, and the failed unlink does no harm.
        unlink(backup.c_str());
        if (link(target.c_str(), backup.c_str()) != 0 &&
            rename(target.c_str(), backup.c_str()) != 0) {
            tavlo_log(TAVLO_LOG_WARNING, "Could not keep a backup of '%s': %s", path,
                      strerror(errno));
        }
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        // Logged before the unlink, which could overwrite errno. A failed backup above only warns
        // and lets the save go on; a failure here fails the save.
        tavlo_log(TAVLO_LOG_ERROR, "Could not replace '%s': %s", path, strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    tavlo::syncParentFolder(target);
    return true;
}

// jsoncpp's messages span several indented lines; a log line wants one.
std::string oneLine(const std::string& text) {
    std::string line;
    bool space = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            space = !line.empty();
            continue;
        }
        if (space)
            line += ' ';
        space = false;
        line += c;
    }
    return line;
}

} // namespace

// The caller owns the one reference of the returned object. data is assigned only after the whole
// tree is converted, so an exception leaves it null and its message becomes the reason. error is
// not touched on success.
tavlo_data_t* parseJsonObject(const char* text, size_t length, std::string* error) {
    std::string reason;
    tavlo_data_t* data = nullptr;
    // jsoncpp reports some faults by throwing (too deep a nesting among them), and building the
    // tree may run out of memory: no exception leaves here.
    try {
        if (!text) {
            reason = "no text";
        } else {
            Json::CharReaderBuilder builder;
            builder["allowComments"] = true;
            builder["allowTrailingCommas"] = true;
            // Text after the closing brace, other than white space or comments, makes the parse
            // fail instead of being ignored.
            builder["failIfExtra"] = true;
            builder["rejectDupKeys"] = false;
            builder["collectComments"] = false;
            std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            Json::Value root;
            const bool parsed = reader->parse(text, text + length, &root, &reason);
            if (parsed && !root.isObject())
                reason = "the top level is not an object";
            else if (parsed)
                data = objectFromJson(root);
        }
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unknown error";
    }
    if (!data && error)
        *error = oneLine(reason);
    return data;
}

// data must not be null, since appendObject reads its members straight away; the C functions below
// check it first.
std::string writeJson(const tavlo_data_t* data) {
    std::string out;
    appendObject(out, data, 0);
    out += '\n';
    return out;
}

} // namespace tavlo

extern "C" {

tavlo_data_t* tavlo_data_create_from_json(const char* json) {
    return json ? tavlo::parseJsonObject(json, std::strlen(json), nullptr) : nullptr;
}

tavlo_data_t* tavlo_data_create_from_json_file(const char* path) {
    try {
        char* text = tavlo_read_text_file(path);
        if (!text)
            return nullptr; // missing: not worth a line, callers say what it means to them
        std::string error;
        tavlo_data_t* data = tavlo::parseJsonObject(text, std::strlen(text), &error);
        // parseJsonObject lets no exception out, so the text is freed whether or not it parsed.
        tavlo_free(text);
        if (!data)
            tavlo_log(TAVLO_LOG_WARNING, "'%s' is not a readable JSON object: %s", path,
                      error.c_str());
        return data;
    } catch (...) { // out of memory while reading
        tavlo_log(TAVLO_LOG_WARNING, "'%s' could not be read", path);
        return nullptr;
    }
}

// The backup is tried both when the main file is missing and when it does not parse. This also
// covers a save that stopped after moving the old file to its backup name. The main file is not
// rewritten here.
tavlo_data_t* tavlo_data_create_from_json_file_safe(const char* path, const char* backup_ext) {
    if (!path)
        return nullptr;
    if (tavlo_data_t* data = tavlo_data_create_from_json_file(path))
        return data;
    if (!backup_ext || !*backup_ext)
        return nullptr;
    try {
        std::string backup = std::string(path) + "." + backup_ext;
        tavlo_data_t* data = tavlo_data_create_from_json_file(backup.c_str());
        if (data)
            tavlo_log(TAVLO_LOG_WARNING, "'%s' is missing or unreadable; using its backup '%s'",
                      path, backup.c_str());
        return data;
    } catch (...) {
        return nullptr;
    }
}

// Writing builds the whole text in memory first; running out of memory fails the call.
char* tavlo_data_get_json(tavlo_data_t* data) {
    try {
        return data ? tavlo::newOwnedText(tavlo::writeJson(data)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Writes straight over path, with no temporary file or backup; tavlo_data_save_json_safe keeps the
// old contents until the new ones are complete.
bool tavlo_data_save_json(tavlo_data_t* data, const char* path) {
    if (!data || !path)
        return false;
    try {
        return tavlo::writeFileDurably(path, tavlo::writeJson(data));
    } catch (...) {
        return false;
    }
}

bool tavlo_data_save_json_safe(tavlo_data_t* data, const char* path, const char* temp_ext,
                               const char* backup_ext) {
    // The temporary extension is required, while backup_ext may be NULL or empty, which means no
    // backup is kept.
    if (!data || !path || !temp_ext || !*temp_ext)
        return false;
    try {
        return tavlo::saveJsonSafely(data, path, temp_ext, backup_ext);
    } catch (...) {
        return false;
    }
}

} // extern "C"
