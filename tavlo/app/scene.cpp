#include "scene.h"

#include <filesystem>
#include <system_error>

#include <tavlo/base.h>

#include "app_thread.h"
#include "command_error.h"
#include "file_source.h"
#include "pending_file.h"
#include "scene_bounds.h"
#include "scene_checks.h"

namespace {
// Copies one "settings" object, or gives an empty one when the entry has none.
DataRef settingsOf(tavlo_data_t* entry) {
    DataRef copy = DataRef::created();
    DataRef stored(tavlo_data_get_obj(entry, "settings"));
    if (stored)
        tavlo_data_apply(copy.get(), stored.get());
    return copy;
}

tavlo_data_array_t* newArray() {
    return tavlo_data_array_create();
}

// A file source's audio file as the scene keeps it: an absolute path, so that the scene plays
// the same file whatever folder it is later used from.
void storeAbsoluteFilePath(tavlo_data_t* settings) {
    const std::string path = tavlo_data_get_string(settings, fileSourcePathKey);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!path.empty() && !error)
        tavlo_data_set_string(settings, fileSourcePathKey,
                              absolute.lexically_normal().string().c_str());
}

// A relative path in a scene file (one written by hand, or a scene moved with its audio) is
// taken from the scene file's folder, not from wherever the command runs.
void resolveFilePathFrom(const std::string& scenePath, tavlo_data_t* settings) {
    const std::filesystem::path path = tavlo_data_get_string(settings, fileSourcePathKey);
    if (path.empty() || path.is_absolute())
        return;
    const std::filesystem::path resolved =
        (std::filesystem::path(scenePath).parent_path() / path).lexically_normal();
    tavlo_data_set_string(settings, fileSourcePathKey, resolved.string().c_str());
}

// One entry of the scene file for a live source or filter, after its save has run.
DataRef entryFor(tavlo_source_t* source) {
    DataRef entry = DataRef::created();
    tavlo_data_set_string(entry.get(), "id", tavlo_source_get_id(source));
    tavlo_data_set_string(entry.get(), "name", tavlo_source_get_name(source));
    DataRef saved(tavlo_source_save(source));
    DataRef settings = DataRef::created();
    if (saved)
        tavlo_data_apply(settings.get(), saved.get());
    if (std::string(tavlo_source_get_id(source)) == fileSourceTypeId)
        storeAbsoluteFilePath(settings.get());
    tavlo_data_set_obj(entry.get(), "settings", settings.get());
    return entry;
}

tavlo_source_t* createSourceOfType(const std::string& typeId, const std::string& name,
                                   const DataRef& settings, const char* kind) {
    // Looking the type up first separates a wrong type in the description, a usage error, from a
    // known type whose creation fails, which ends with exitFailure. The kind only words the
    // messages.
    const tavlo_source_info* info = tavlo_find_source_info(typeId.c_str());
    if (!info)
        throw usageError(std::string("unknown ") + kind + " type '" + typeId + "'");
    tavlo_source_t* source = tavlo_source_create(typeId.c_str(), name.c_str(), settings.get());
    if (!source)
        throw CommandError(exitFailure, std::string("the ") + kind + " '" + name + "' of type '" +
                                            typeId + "' could not be created");
    return source;
}
} // namespace

SceneDescription readSceneFile(const std::string& path) {
    checkSceneFileBounds(path); // before the reader builds its tree of every value
    DataRef scene(tavlo_data_create_from_json_file(path.c_str()));
    if (!scene)
        throw usageError("cannot read the scene file '" + path + "' (missing or not JSON)");
    // The types are checked once the text is known to be readable, so that a text the data
    // layer refuses (too deeply nested, say) is reported with the reader's reason.
    checkSceneValueTypes(path);
    SceneDescription description;
    tavlo_data_array_t* sources = tavlo_data_get_array(scene.get(), "sources");
    size_t sourceCount = sources ? tavlo_data_array_count(sources) : 0;
    for (size_t s = 0; s < sourceCount; ++s) {
        DataRef sourceEntry(tavlo_data_array_item(sources, s));
        SourceDescription source;
        source.typeId = tavlo_data_get_string(sourceEntry.get(), "id");
        source.name = tavlo_data_get_string(sourceEntry.get(), "name");
        source.settings = settingsOf(sourceEntry.get());
        if (source.typeId == fileSourceTypeId)
            resolveFilePathFrom(path, source.settings.get());
        tavlo_data_array_t* filters = tavlo_data_get_array(sourceEntry.get(), "filters");
        size_t filterCount = filters ? tavlo_data_array_count(filters) : 0;
        for (size_t f = 0; f < filterCount; ++f) {
            DataRef filterEntry(tavlo_data_array_item(filters, f));
            FilterDescription filter;
            filter.typeId = tavlo_data_get_string(filterEntry.get(), "id");
            filter.name = tavlo_data_get_string(filterEntry.get(), "name");
            filter.settings = settingsOf(filterEntry.get());
            filter.enabled = !tavlo_data_has_user_value(filterEntry.get(), "enabled") ||
                             tavlo_data_get_bool(filterEntry.get(), "enabled");
            source.filters.push_back(std::move(filter));
        }
        if (filters)
            tavlo_data_array_release(filters);
        description.sources.push_back(std::move(source));
    }
    if (sources)
        tavlo_data_array_release(sources);
    if (description.sources.empty())
        throw usageError("the scene file '" + path + "' has no sources");
    return description;
}

void writeSceneFile(const std::string& path, const DataRef& scene) {
    // A device (/dev/null) is written in place: a rename would replace it with a plain file.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        if (!tavlo_data_save_json(scene.get(), path.c_str()))
            throw CommandError(exitFailure, "cannot write the scene file '" + path + "'");
        return;
    }
    // A temporary name of its own: parallel saves of one path must not share one. A link
    // stays a link: the file it names is replaced.
    const std::string target = resolvedTarget(path);
    const std::string suffix = uniqueTemporarySuffix();
    PendingFile pending(target, target + "." + suffix);
    if (!tavlo_data_save_json_safe(scene.get(), target.c_str(), suffix.c_str(), "bak"))
        throw CommandError(exitFailure, "cannot write the scene file '" + path + "'");
    pending.markCommitted();
}

LiveScene createScene(const SceneDescription& description) {
    ASSERT_APP_THREAD(AppThread::Settings);
    LiveScene scene;
    try {
        for (const SourceDescription& sourceDescription : description.sources) {
            LiveSource live;
            live.source = createSourceOfType(sourceDescription.typeId, sourceDescription.name,
                                             sourceDescription.settings, "source");
            // Recorded before its filters are made, so that the catch block finds this source when
            // one of them fails.
            scene.sources.push_back(live);
            for (const FilterDescription& filterDescription : sourceDescription.filters) {
                tavlo_source_t* filter =
                    createSourceOfType(filterDescription.typeId, filterDescription.name,
                                       filterDescription.settings, "filter");
                // push_back stored a copy of live, so the filter must go into the stored element;
                // adding it to the local one would hide it from destroyScene.
                scene.sources.back().filters.push_back(filter);
                tavlo_source_filter_add(live.source, filter);
            }
        }
    } catch (...) {
        // Undoes a half-built scene: if the second filter of source 2 fails, both sources and the
        // filters made so far are released. The bare throw then passes the first error on
        // unchanged.
        destroyScene(scene);
        throw;
    }
    return scene;
}

DataRef saveScene(const LiveScene& scene) {
    ASSERT_APP_THREAD(AppThread::Settings);
    DataRef data = DataRef::created();
    tavlo_data_array_t* sources = newArray();
    // Writes the same keys that readSceneFile reads, with sources and filters in their list order,
    // so a saved scene can be loaded again with the same chain order. Filter entries get no
    // "filters" array of their own.
    for (const LiveSource& live : scene.sources) {
        DataRef sourceEntry = entryFor(live.source);
        tavlo_data_array_t* filters = newArray();
        for (tavlo_source_t* filter : live.filters) {
            DataRef filterEntry = entryFor(filter);
            tavlo_data_array_push_back(filters, filterEntry.get());
        }
        tavlo_data_set_array(sourceEntry.get(), "filters", filters);
        // This function's hold on the array ends only after the entry has been given it; the outer
        // array follows the same order.
        tavlo_data_array_release(filters);
        tavlo_data_array_push_back(sources, sourceEntry.get());
    }
    tavlo_data_set_array(data.get(), "sources", sources);
    tavlo_data_array_release(sources);
    return data;
}

void destroyScene(LiveScene& scene) {
    ASSERT_APP_THREAD(AppThread::Settings);
    for (LiveSource& live : scene.sources) {
        for (tavlo_source_t* filter : live.filters) {
            // Each filter is detached while its source is still held, then released; the source
            // itself goes last. Swapping these steps would call remove with a source already let
            // go.
            tavlo_source_filter_remove(live.source, filter);
            tavlo_source_release(filter);
        }
        live.filters.clear();
        tavlo_source_release(live.source);
        live.source = nullptr;
    }
    // Leaves an empty scene, so a second call finds nothing to release twice.
    scene.sources.clear();
}
