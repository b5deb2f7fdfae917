#pragma once
// What the window adds to the scene file beside the sources and filters that `render` reads:
// a filter's "enabled": false when it is out of its chain, where its editor window was, and the
// window's layout under
// "window" ({"geometry": base64, "splitter": base64}, Qt's own saved states). A file written
// by the window still loads in `render` (which runs every filter, disabled ones too); a file
// without these keys loads in the window.
#include <optional>
#include <vector>

#include <QPoint>

#include "data_ref.h"

class QMainWindow;
class QSplitter;

// Any thread: per source, per filter, whether the filter is in its chain (true when the
// scene says nothing). Empty for null data.
std::vector<std::vector<bool>> filterEnabledFlags(const DataRef& scene);
// Main thread: sets "enabled": false on the saved scene's disabled filters.
void markDisabledFilters(const DataRef& scene, const std::vector<std::vector<bool>>& enabled);
// Per source, per filter, where the filter's editor window was ("editor_position": {"x", "y"}
// on the filter's entry), or nothing.
using EditorPositions = std::vector<std::vector<std::optional<QPoint>>>;
EditorPositions editorPositions(const DataRef& scene);
void markEditorPositions(const DataRef& scene, const EditorPositions& positions);
// Main thread: stores and restores the window's geometry and the splitter's sizes.
void storeWindowLayout(const DataRef& scene, const QMainWindow* window, const QSplitter* splitter);
void restoreWindowLayout(const DataRef& scene, QMainWindow* window, QSplitter* splitter);
