#include "sdk/orvane/class_id_text.h"

#include <public.sdk/source/vst/utility/uid.h>

std::string classIdText(const unsigned char* id) {
    // Memory order, the SDK's text form on this platform.
    return VST3::UID::fromTUID(reinterpret_cast<const char*>(id)).toString(false);
}
