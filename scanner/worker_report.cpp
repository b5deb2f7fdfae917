/*
 * Turns a loader's outcome into one flat string and back. The encoders append fields in a fixed
 * order between a leading letter, L or G, and a closing full stop; decodeReport walks the same
 * order with a ReportReader that moves one position forward through the text. The text carries no
 * field names, so an encoder and its decoding counterpart must change together. Decoding fills
 * local values first and touches the verdict only once the end has been checked, so a refused
 * report leaves it as it was.
 */
#include "scanner/worker_report.h"

#include <cstdlib>

namespace {

// Writes the byte count in decimal, a colon, then the raw bytes: "Gain" becomes 4:Gain and an
// empty field 0: with nothing after it.
void putField(std::string& out, const std::string& field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// Holds a reference, so the text must outlive the reader. A take, field or flag that fails leaves
// the position unchanged.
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
        // The digit limit keeps the length sum below from overflowing a 64-bit size_t.
        if (colon == std::string::npos || colon == at_ || colon - at_ > 12)
            return false;
        size_t length = 0;
        for (size_t i = at_; i < colon; ++i) {
            if (text_[i] < '0' || text_[i] > '9')
                return false;
            length = length * 10 + static_cast<size_t>(text_[i] - '0');
        }
        // The colon lies inside the text, so this subtraction cannot wrap. For 4:Gai three bytes
        // remain, and the field is refused.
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

void putTraits(std::string& out, const EffectTraits& traits) {
    out += traits.probed ? '1' : '0';
    putField(out, traits.probeError);
    putField(out, traits.vendor);
    putField(out, traits.subCategories);
    putField(out, layoutsText(traits.layouts));
    out += traits.hasEditor ? '1' : '0';
    for (int count : {traits.sidechainChannels, traits.latencySamples, traits.fixedBlockFrames,
                      traits.parameterCount, traits.programCount})
        putField(out, std::to_string(count));
}

// Accepts digits only, so a count must be zero or more to decode. Ten digits fit a long long;
// 2147483647 passes and 2147483648 is refused.
bool countOf(const std::string& text, int& value) {
    if (text.empty() || text.size() > 10)
        return false;
    long long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (number > 0x7fffffff)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool takeTraits(ReportReader& reader, EffectTraits& traits) {
    std::string layouts;
    if (!reader.flag(traits.probed) || !reader.field(traits.probeError) ||
        !reader.field(traits.vendor) || !reader.field(traits.subCategories) ||
        !reader.field(layouts) || !reader.flag(traits.hasEditor))
        return false;
    traits.layouts = layoutsFromText(layouts);
    // Same order as the list in putTraits; swapping two would still decode, with the values
    // exchanged.
    for (int* count : {&traits.sidechainChannels, &traits.latencySamples, &traits.fixedBlockFrames,
                       &traits.parameterCount, &traits.programCount}) {
        std::string text;
        if (!reader.field(text) || !countOf(text, *count))
            return false;
    }
    return true;
}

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
        putTraits(out, info.traits);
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
    std::vector<VST3PluginInfo> entries;
    // The first byte that is not 'e' ends the list and must be the full stop, so "L." is a valid
    // report without entries.
    while (reader.take('e')) {
        VST3PluginInfo info;
        if (!reader.field(info.name) || !reader.field(info.id) || !reader.field(info.path) ||
            !reader.field(info.pluginName) || !reader.flag(info.isFX) ||
            !reader.flag(info.discardable) || !takeTraits(reader, info.traits))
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
