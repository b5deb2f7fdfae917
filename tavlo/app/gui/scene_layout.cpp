/*
 * Reads and writes the window's additions to a scene: filter flags, editor positions and the
 * window layout. The per-filter functions share forEachFilter(), which walks the sources and their
 * filters and hands out positions, so the tables are matched to a scene by order alone. A table
 * must therefore come from a scene with the same order of sources and filters as the one it is
 * written to.
 */
#include "gui/scene_layout.h"

#include <QByteArray>
#include <QMainWindow>
#include <QSplitter>

namespace {
// Shared by storeWindowLayout() and restoreWindowLayout(), which have to agree on it.
constexpr const char* windowKey = "window";

// Calls fn(source index, filter index, filter entry) for every filter entry of the scene.
template <typename Fn> void forEachFilter(const DataRef& scene, Fn fn) {
    if (!scene)
        return;
    tavlo_data_array_t* sources = tavlo_data_get_array(scene.get(), "sources");
    for (size_t s = 0; sources && s < tavlo_data_array_count(sources); ++s) {
        DataRef source(tavlo_data_array_item(sources, s));
        tavlo_data_array_t* filters = tavlo_data_get_array(source.get(), "filters");
        for (size_t f = 0; filters && f < tavlo_data_array_count(filters); ++f) {
            // This reference lasts for one round of the loop, so fn must not keep the bare pointer
            // it is given.
            DataRef filter(tavlo_data_array_item(filters, f));
            fn(s, f, filter.get());
        }
        if (filters)
            tavlo_data_array_release(filters);
    }
    if (sources)
        tavlo_data_array_release(sources);
}
} // namespace

std::vector<std::vector<bool>> filterEnabledFlags(const DataRef& scene) {
    std::vector<std::vector<bool>> flags;
    forEachFilter(scene, [&](size_t s, size_t f, tavlo_data_t* filter) {
        // Rows grow only when a filter is met: sources with 2, 0 and 1 filters give rows of 2, 0
        // and 1, but a last source without filters gets no row. Readers have to check both sizes.
        if (flags.size() <= s)
            flags.resize(s + 1);
        if (flags[s].size() <= f)
            flags[s].resize(f + 1, true);
        // Only a stored false turns a filter off; a missing key counts as on.
        flags[s][f] =
            !tavlo_data_has_user_value(filter, "enabled") || tavlo_data_get_bool(filter, "enabled");
    });
    return flags;
}

void markDisabledFilters(const DataRef& scene, const std::vector<std::vector<bool>>& enabled) {
    forEachFilter(scene, [&](size_t s, size_t f, tavlo_data_t* filter) {
        // Only false is written. A filter that is on, or lies outside the table, keeps its entry
        // as it is.
        if (s < enabled.size() && f < enabled[s].size() && !enabled[s][f])
            tavlo_data_set_bool(filter, "enabled", false);
    });
}

EditorPositions editorPositions(const DataRef& scene) {
    EditorPositions positions;
    forEachFilter(scene, [&](size_t s, size_t f, tavlo_data_t* filter) {
        if (positions.size() <= s)
            positions.resize(s + 1);
        if (positions[s].size() <= f)
            positions[s].resize(f + 1);
        // An entry without the object leaves its place empty, which differs from a stored position
        // of 0, 0.
        DataRef at(tavlo_data_get_obj(filter, "editor_position"));
        if (at)
            positions[s][f] = QPoint(int(tavlo_data_get_int(at.get(), "x")),
                                     int(tavlo_data_get_int(at.get(), "y")));
    });
    return positions;
}

void markEditorPositions(const DataRef& scene, const EditorPositions& positions) {
    forEachFilter(scene, [&](size_t s, size_t f, tavlo_data_t* filter) {
        // Leaves only this filter's call; the walk goes on with the next one.
        if (s >= positions.size() || f >= positions[s].size() || !positions[s][f])
            return;
        DataRef at = DataRef::created();
        tavlo_data_set_int(at.get(), "x", positions[s][f]->x());
        tavlo_data_set_int(at.get(), "y", positions[s][f]->y());
        tavlo_data_set_obj(filter, "editor_position", at.get());
    });
}

void storeWindowLayout(const DataRef& scene, const QMainWindow* window, const QSplitter* splitter) {
    if (!scene)
        return;
    DataRef layout = DataRef::created();
    // Qt's saved states are binary and may contain zero bytes, which would cut a C string short,
    // hence base64.
    tavlo_data_set_string(layout.get(), "geometry",
                          window->saveGeometry().toBase64().toStdString().c_str());
    tavlo_data_set_string(layout.get(), "splitter",
                          splitter->saveState().toBase64().toStdString().c_str());
    tavlo_data_set_obj(scene.get(), windowKey, layout.get());
}

void restoreWindowLayout(const DataRef& scene, QMainWindow* window, QSplitter* splitter) {
    if (!scene)
        return;
    DataRef layout(tavlo_data_get_obj(scene.get(), windowKey));
    // A scene without a stored layout leaves the window and the splitter as they are.
    if (!layout)
        return;
    window->restoreGeometry(
        QByteArray::fromBase64(tavlo_data_get_string(layout.get(), "geometry")));
    splitter->restoreState(QByteArray::fromBase64(tavlo_data_get_string(layout.get(), "splitter")));
}
