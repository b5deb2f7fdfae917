/*
 * Converts accepted layouts to the list file's text and back. Writing joins the items with single
 * spaces; reading moves one cursor through the text, keeps the items that parse whole, then sorts
 * them and drops repeats.
 */
#include "discovery/effect_traits.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Channel counts of real buses are small; anything larger is damage, not a layout.
constexpr long kMaxChannels = 64;

// Takes at most three digits, so the number cannot overflow: "1234" stops at 123 and is refused as
// above 64. On failure value is untouched, but at may have moved.
bool readCount(const char*& at, const char* end, int& value) {
    long number = 0;
    const char* start = at;
    while (at < end && *at >= '0' && *at <= '9' && at - start < 3)
        number = number * 10 + (*at++ - '0');
    if (at == start || number > kMaxChannels)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

std::string layoutsText(const std::vector<AcceptedLayout>& layouts) {
    std::string text;
    for (const AcceptedLayout& layout : layouts) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(layout.hostChannels) + ':' + std::to_string(layout.inputChannels) +
                '/' + std::to_string(layout.outputChannels);
    }
    return text;
}

std::vector<AcceptedLayout> layoutsFromText(const std::string& text) {
    std::vector<AcceptedLayout> layouts;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        while (at < end && *at == ' ')
            ++at;
        if (at == end)
            break;
        AcceptedLayout layout;
        // Each at < end guards the read after it. An input or output count of 0 passes, a host
        // count of 0 does not.
        const bool good = readCount(at, end, layout.hostChannels) && at < end && *at++ == ':' &&
                          readCount(at, end, layout.inputChannels) && at < end && *at++ == '/' &&
                          readCount(at, end, layout.outputChannels) && (at == end || *at == ' ') &&
                          layout.hostChannels > 0;
        if (good) {
            layouts.push_back(layout);
        } else {
            while (at < end && *at != ' ')
                ++at;
        }
    }
    // unique drops only neighbours, hence the sort; being stable, it lets the first in the text
    // win: "2:2/2 1:1/1 2:1/2" gives 1:1/1, 2:2/2.
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const AcceptedLayout& a, const AcceptedLayout& b) {
                         return a.hostChannels < b.hostChannels;
                     });
    layouts.erase(std::unique(layouts.begin(), layouts.end(),
                              [](const AcceptedLayout& a, const AcceptedLayout& b) {
                                  return a.hostChannels == b.hostChannels;
                              }),
                  layouts.end());
    return layouts;
}
