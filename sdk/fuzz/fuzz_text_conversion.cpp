// Fuzzes the text parsers that see outside input: UTF-8 from files and plug-ins, UTF-16 from
// plug-ins, class id text from the plug-in list and settings.
#include "public.sdk/source/vst/utility/stringconvert.h"
#include "public.sdk/source/vst/utility/uid.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Decoding never fails; re-encoding what it produced must give it back unchanged.
    const std::u16string utf16 = VST3::StringConvert::convert(text);
    const std::string utf8 = VST3::StringConvert::convert(utf16);
    if (VST3::StringConvert::convert(utf8) != utf16)
        std::abort();

    // Arbitrary code units, including unpaired surrogates.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    VST3::StringConvert::convert(units);

    Steinberg::Vst::String128 buffer;
    VST3::StringConvert::convert(text, buffer);

    for (bool comFormat : {false, true})
        if (auto id = VST3::UID::fromString(text, comFormat))
            if (VST3::UID::fromString(id->toString(comFormat), comFormat) != id)
                std::abort();
    return 0;
}
