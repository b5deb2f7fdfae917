/*
 * Registers two input types that differ in id and output flags and share stub callbacks.
 */
#include "test_sources.h"

#include <initializer_list>

#include <tavlo/source.h>

namespace {
void* createTestInput(tavlo_data_t*, tavlo_source_t*) {
    // The sources keep no state; this is just a non-null value, never dereferenced, and destroy
    // ignores it.
    return reinterpret_cast<void*>(1);
}
void destroyTestInput(void*) {}
} // namespace

void registerTestInputTypes() {
    static bool done = false;
    if (done)
        return;
    for (uint32_t flags : {TAVLO_SOURCE_AUDIO, TAVLO_SOURCE_VIDEO}) {
        tavlo_source_info info = {};
        info.id = flags == TAVLO_SOURCE_AUDIO ? "test_input" : "test_video";
        info.type = TAVLO_SOURCE_TYPE_INPUT;
        info.output_flags = flags;
        info.create = createTestInput;
        info.destroy = destroyTestInput;
        tavlo_register_source(&info);
    }
    done = true;
}
