/*
 * Joins the title from three parts; a null name becomes "" first, since std::string must not be
 * built from null.
 */
#include "filter/editor_title.h"

#include "filter/vst3_audio_data.h"

#include <tavlo/source.h>

std::string editorTitle(const Vst3AudioData* d, const std::string& className) {
    const char* sourceName =
        d != nullptr && d->source != nullptr ? tavlo_source_get_name(d->source) : nullptr;
    return std::string(sourceName != nullptr ? sourceName : "") + ": VST3 Plugin - " + className;
}
