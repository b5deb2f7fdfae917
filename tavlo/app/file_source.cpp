/*
 * Registers an audio input type whose callbacks do no more than keep the path from the settings in
 * a small heap object. The library gets that object from the create callback and hands it back to
 * the update and destroy callbacks.
 */
#include "file_source.h"

#include <string>

#include <tavlo/source.h>

#include "app_thread.h"

namespace {
struct FileSourceData {
    std::string path; // settings thread
};

const char* fileSourceName(void*) {
    return "Audio file";
}

void* fileSourceCreate(tavlo_data_t* settings, tavlo_source_t*) {
    auto* data = new FileSourceData;
    data->path = tavlo_data_get_string(settings, fileSourcePathKey);
    return data;
}

void fileSourceDestroy(void* data) {
    delete static_cast<FileSourceData*>(data);
}

void fileSourceUpdate(void* data, tavlo_data_t* settings) {
    static_cast<FileSourceData*>(data)->path = tavlo_data_get_string(settings, fileSourcePathKey);
}
} // namespace

void registerFileSourceType() {
    ASSERT_APP_THREAD(AppThread::Main);
    // Zeroed first, so callbacks not set below stay null.
    tavlo_source_info info{};
    info.id = fileSourceTypeId;
    info.type = TAVLO_SOURCE_TYPE_INPUT;
    info.output_flags = TAVLO_SOURCE_AUDIO;
    info.get_name = fileSourceName;
    info.create = fileSourceCreate;
    info.destroy = fileSourceDestroy;
    info.update = fileSourceUpdate;
    tavlo_register_source(&info);
}
