/*
 * Turns the outcome of loading a bundle into one string and back. A report opens with L or G: L is
 * followed by an e record per entry (four length-prefixed fields, then two flag digits), G by a
 * single reason field, and both end with a full stop. decodeReport walks the same layout through a
 * ReportReader, so a change of field order in encodeListed must be made there too.
 */
#include "scanner/worker_report.h"

#include <cstdlib>

namespace {

// "Gain" becomes "4:Gain" and an empty string "0:"; the size counts bytes, so the text itself may
// contain colons.
void putField(std::string& out, const std::string& field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// Keeps a reference to the text, which must outlive the reader. A take, field or flag that fails
// leaves the position where it was.
class ReportReader {
  public:
    explicit ReportReader(const std::string& text) : text_(text) {}

    bool take(char expected) {
        if (at_ >= text_.size() || text_[at_] != expected)
            return false;
        ++at_;
        return true;
    }
    bool field(std::string& value) {
        const size_t colon = text_.find(':', at_);
        // One to twelve digits, so the sum below cannot overflow a 64-bit size_t.
        if (colon == std::string::npos || colon == at_ || colon - at_ > 12)
            return false;
        size_t length = 0;
        for (size_t i = at_; i < colon; ++i) {
            if (text_[i] < '0' || text_[i] > '9')
                return false;
            length = length * 10 + static_cast<size_t>(text_[i] - '0');
        }
        // Compared by subtraction, which cannot wrap because the colon lies inside the text: in
        // "9:Gain" only 4 bytes follow, so the field is refused.
        if (length > text_.size() - colon - 1)
            return false;
        value = text_.substr(colon + 1, length);
        at_ = colon + 1 + length;
        return true;
    }
    bool flag(bool& value) {
        if (take('1'))
            value = true;
        else if (take('0'))
            value = false;
        else
            return false;
        return true;
    }
    bool atEnd() const { return at_ == text_.size(); }

  private:
    const std::string& text_;
    size_t at_ = 0;
};

} // namespace

std::string encodeListed(const std::vector<VST3PluginInfo>& entries) {
    std::string out = "L";
    for (const VST3PluginInfo& info : entries) {
        out += 'e';
        putField(out, info.name);
        putField(out, info.id);
        putField(out, info.path);
        putField(out, info.pluginName);
        out += info.isFX ? '1' : '0';
        out += info.discardable ? '1' : '0';
    }
    out += '.';
    return out;
}

std::string encodeGivenUp(const std::string& reason) {
    std::string out = "G";
    putField(out, reason);
    out += '.';
    return out;
}

bool decodeReport(const std::string& report, LoadVerdict& verdict) {
    ReportReader reader(report);
    if (reader.take('G')) {
        std::string reason;
        if (!reader.field(reason) || !reader.take('.') || !reader.atEnd())
            return false;
        verdict.kind = LoadVerdict::Kind::GivenUp;
        verdict.reason = std::move(reason);
        verdict.entries.clear();
        return true;
    }
    if (!reader.take('L'))
        return false;
    // Collected apart, so a report that breaks off halfway leaves verdict untouched.
    std::vector<VST3PluginInfo> entries;
    while (reader.take('e')) {
        VST3PluginInfo info;
        if (!reader.field(info.name) || !reader.field(info.id) || !reader.field(info.path) ||
            !reader.field(info.pluginName) || !reader.flag(info.isFX) ||
            !reader.flag(info.discardable))
            return false;
        entries.push_back(std::move(info));
    }
    if (!reader.take('.') || !reader.atEnd())
        return false;
    verdict.kind = LoadVerdict::Kind::Listed;
    verdict.reason.clear();
    verdict.entries = std::move(entries);
    return true;
}
