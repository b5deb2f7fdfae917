#pragma once
// Channel counts of the speaker layouts.
#include <tavlo/audio.h>

namespace tavlo {
// Channels of a layout; also 7 for the value 7, which no named layout has but which stands
// for a 7-channel stream. 0 for unknown values.
uint32_t channelsOfLayout(int layout);
} // namespace tavlo
