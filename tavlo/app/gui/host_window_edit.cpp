// HostWindow: the changes the user makes to the scene, each one undoable. A step finds its
// source and filter by the window's ids, so that it still applies after other steps have
// moved things around; a removal keeps the removed objects (out of the chain, out of playback)
// until the step falls off the history.
#include "gui/host_window.h"

#include <filesystem>

#include <QListWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include <tavlo/base.h>
#include <tavlo/source.h>

#include "app_thread.h"
#include "gui/property_sheet_view.h"
#include "gui/window_command.h"
#include "tavlo/presets/preset_file.h"
#include "tavlo/presets/state_hex.h"
#include "settings_worker.h"
#include "vst3_filter_keys.h"

namespace {
// Wraps a name in typographic quotes for step texts and status messages, so “EQ” stands out from
// the words around it.
QString inQuotes(const std::string& name) {
    return QString::fromUtf8("\u201c") + QString::fromStdString(name) + QString::fromUtf8("\u201d");
}

// Reads one string setting. A null value becomes an empty text, because a std::string must not be
// built from null; a missing key and an empty one therefore compare equal in the callers. The text
// is copied, so it stays valid after the settings are gone.
std::string settingText(const DataRef& settings, const char* key) {
    const char* value = tavlo_data_get_string(settings.get(), key);
    return value ? value : "";
}
} // namespace

// A linear search by id, because positions shift with each insert, removal and undo. The -1 for a
// source that is gone may be handed straight to filterIndexOf, which turns it into another -1.
int HostWindow::sourceIndexOf(uint64_t sourceId) const {
    for (size_t s = 0; s < sources_.size(); ++s)
        if (sources_[s].id == sourceId)
            return int(s);
    return -1;
}

int HostWindow::filterIndexOf(int sourceIndex, uint64_t filterId) const {
    // Accepts the -1 of sourceIndexOf, so callers can chain both lookups and test just the
    // filter's index.
    if (sourceIndex < 0 || sourceIndex >= int(sources_.size()))
        return -1;
    const std::vector<Filter>& filters = sources_[size_t(sourceIndex)].filters;
    for (size_t f = 0; f < filters.size(); ++f)
        if (filters[f].id == filterId)
            return int(f);
    return -1;
}

void HostWindow::releaseLater(const Filter& filter) {
    // Copies the bare pointer, because the Filter passed in may be destroyed together with its
    // step before the task runs. What is released is the window's strong reference, on the
    // settings thread like the other releases.
    tavlo_source_t* held = filter.filter;
    settings_.post([held] { tavlo_source_release(held); });
}

void HostWindow::releaseLater(const Source& source) {
    // A removed source still carries its chain, so source and filters go together. liveSceneOf
    // takes no references of its own; destroyScene gives up the ones the step was holding.
    LiveScene doomed = liveSceneOf({source});
    settings_.post([doomed]() mutable { destroyScene(doomed); });
}

// Brings a filter into view after a step has changed its chain. The list must be refilled before
// selectFilter, since the index is looked up in the chain as it is now. For a filter that is gone
// the index is -1, which selects none.
void HostWindow::selectFilterById(uint64_t sourceId, uint64_t filterId) {
    const int s = sourceIndexOf(sourceId);
    if (s < 0)
        return;
    if (s != selectedSource_)
        selectSource(s);
    else
        refreshChain();
    selectFilter(filterIndexOf(s, filterId));
}

void HostWindow::insertFilter(uint64_t sourceId, int index, const Filter& filter) {
    const int s = sourceIndexOf(sourceId);
    if (s < 0)
        return;
    std::vector<Filter>& filters = sources_[size_t(s)].filters;
    // The index was recorded when the step was made, and the chain may be shorter now. An index of
    // 3 with two filters left becomes 2, the end of the chain.
    index = std::clamp(index, 0, int(filters.size()));
    filters.insert(filters.begin() + index, filter);
    // The window's list is the model: it is changed first, then applyChain brings the real chain
    // in line with it, then the new entry is selected.
    applyChain(s);
    selectFilterById(sourceId, filter.id);
}

// Takes a filter out of the window's list and out of the real chain without releasing it. The
// caller receives a copy of the entry and the index it had, which is what undo needs to put it
// back. Returns false, with index -1, when the source or filter is gone.
bool HostWindow::takeFilter(uint64_t sourceId, uint64_t filterId, Filter& taken, int& index) {
    const int s = sourceIndexOf(sourceId);
    index = filterIndexOf(s, filterId);
    if (index < 0)
        return false;
    Source& source = sources_[size_t(s)];
    taken = source.filters[size_t(index)];
    // Has to come before the erase: selectedFilter_ still refers to the old positions here, and
    // the sheet must let go of this filter before it leaves the chain.
    if (s == selectedSource_ && index == selectedFilter_)
        sheetView_->clear();
    source.filters.erase(source.filters.begin() + index);
    parameterWatch_.forget(filterId);
    // The task runs later on the settings thread, when sources_ may have changed, so it gets the
    // two pointers by value and not a reference into the vectors.
    tavlo_source_t* parent = source.source;
    tavlo_source_t* filter = taken.filter;
    // The step keeps the filter for undo; its editor does not stay on screen meanwhile.
    DataRef answer = DataRef::created();
    tavlo_source_query(filter, "vst3_hide_editor", nullptr, answer.get());
    // Out of the chain at once; the step keeps the window's reference.
    onSettings([parent, filter] { tavlo_source_filter_remove(parent, filter); }, {});
    if (s == selectedSource_) {
        // Selects the filter that moved into the gap, or the new last one. Removing index 2 of
        // three gives min(2, 1) = 1; removing the sole filter gives min(0, -1) = -1, no selection.
        const int next = std::min(index, int(source.filters.size()) - 1);
        refreshChain();
        selectFilter(next);
    }
    return true;
}

// Puts a source back with its chain. No applyChain is needed, because takeSource leaves the
// filters attached to their source; it is enough to hand the source and its stream to the player
// again.
void HostWindow::insertSource(int index, const Source& source) {
    index = std::clamp(index, 0, int(sources_.size()));
    sources_.insert(sources_.begin() + index, source);
    player_->addTrack(source.source, source.stream);
    refreshSources();
    selectedSource_ = -2; // force the selection to run again
    selectSource(index);
}

// Takes a source out of playback and out of the list, but keeps it alive with its filters still
// attached. The caller's copy also shares the file stream, so that insertSource can resume with
// the same audio.
bool HostWindow::takeSource(uint64_t sourceId, Source& taken, int& index) {
    index = sourceIndexOf(sourceId);
    if (index < 0)
        return false;
    if (index == selectedSource_)
        sheetView_->clear();
    taken = sources_[size_t(index)];
    // The player lets go of the source before the list does, so that no track remains for a source
    // the window no longer lists.
    player_->removeTrack(taken.source);
    for (const Filter& filter : taken.filters) {
        parameterWatch_.forget(filter.id);
        DataRef answer = DataRef::created();
        tavlo_source_query(filter.filter, "vst3_hide_editor", nullptr, answer.get());
    }
    sources_.erase(sources_.begin() + index);
    // Keeps the index inside the shortened list before refreshSources runs. With three sources and
    // index 2 selected, removing the last gives 1; removing the sole source gives -1.
    if (selectedSource_ >= int(sources_.size()))
        selectedSource_ = int(sources_.size()) - 1;
    selectedFilter_ = -1;
    refreshSources();
    const int select = selectedSource_;
    // -2 is neither an index nor the -1 for no selection, so selectSource sees a change even when
    // the position is the same or the list is now empty.
    selectedSource_ = -2;
    selectSource(select);
    return true;
}

// Moves one filter so that it ends up at position to. Swapping the two arguments undoes the move,
// which is how moveFilter builds its undo.
void HostWindow::reorderFilters(uint64_t sourceId, int from, int to) {
    const int s = sourceIndexOf(sourceId);
    if (s < 0)
        return;
    std::vector<Filter>& filters = sources_[size_t(s)].filters;
    if (from < 0 || to < 0 || from >= int(filters.size()) || to >= int(filters.size()))
        return;
    // Copied before the erase destroys the entry. In A, B, C with from 0 and to 2, the erase
    // leaves B, C and the insert at 2 gives B, C, A; from 2 and to 0 then restores A, B, C. After
    // the erase, the largest permitted to is the end position, still valid for insert.
    const Filter moved = filters[size_t(from)];
    filters.erase(filters.begin() + from);
    filters.insert(filters.begin() + to, moved);
    applyChain(s);
    selectFilterById(sourceId, moved.id);
}

void HostWindow::enableFilter(uint64_t sourceId, uint64_t filterId, bool enabled) {
    const int s = sourceIndexOf(sourceId);
    const int f = filterIndexOf(s, filterId);
    if (f < 0)
        return;
    // The entry keeps its place in the list whatever the flag says; applyChain then rebuilds the
    // real chain from the flags.
    sources_[size_t(s)].filters[size_t(f)].enabled = enabled;
    applyChain(s);
    if (s == selectedSource_)
        refreshChain();
}

// Renames a filter, or the source itself when filterId is 0. Zero can stand for "no filter"
// because the window's ids start at 1.
void HostWindow::renameObject(uint64_t sourceId, uint64_t filterId, const std::string& name) {
    const int s = sourceIndexOf(sourceId);
    if (s < 0)
        return;
    tavlo_source_t* object = sources_[size_t(s)].source;
    if (filterId) {
        const int f = filterIndexOf(s, filterId);
        if (f < 0)
            return;
        object = sources_[size_t(s)].filters[size_t(f)].filter;
    }
    // Side-chains name their source: those that named it by its old name follow the rename.
    std::vector<tavlo_source_t*> followers;
    // Side-chains refer to sources, so a filter's rename has no followers. The pointers are
    // gathered here on the main thread, which owns sources_; their settings are read later on the
    // settings thread.
    if (!filterId)
        for (const Source& other : sources_)
            for (const Filter& filter : other.filters)
                followers.push_back(filter.filter);
    // Taken as a copy before the task sets the new name, since the followers are recognised by the
    // old one.
    const std::string old = tavlo_source_get_name(object);
    onSettings(
        [object, name, old, followers] {
            tavlo_source_set_name(object, name.c_str());
            for (tavlo_source_t* filter : followers) {
                DataRef settings(tavlo_source_get_settings(filter));
                // Filters with another side-chain source, or none, are left as they are.
                if (settingText(settings, vst3_filter_keys::kSidechainSource) != old)
                    continue;
                DataRef change = DataRef::created();
                tavlo_data_set_string(change.get(), vst3_filter_keys::kSidechainSource,
                                      name.c_str());
                tavlo_source_update(filter, change.get());
            }
        },
        [this] {
            // Remembered across the refill of the lists, so the user's filter is selected again
            // afterwards.
            const int filter = selectedFilter_;
            refreshSources();
            selectFilter(filter);
        });
}

// Works in two stages. The settings thread either updates the filter in place or creates a
// replacement; back on the main thread a replacement is swapped into the window's entry. The entry
// keeps its id, enabled flag and editor position, so other steps still find it.
void HostWindow::restoreFilter(uint64_t sourceId, uint64_t filterId, DataRef snapshot,
                               bool recreate) {
    const int s = sourceIndexOf(sourceId);
    const int f = filterIndexOf(s, filterId);
    if (f < 0)
        return;
    tavlo_source_t* parent = sources_[size_t(s)].source;
    tavlo_source_t* current = sources_[size_t(s)].filters[size_t(f)].filter;
    // Carries the result between the threads. It stays null when the filter was updated in place,
    // and also when creation failed; in both cases the window keeps the current filter.
    auto replacement = std::make_shared<tavlo_source_t*>(nullptr);
    onSettings(
        [current, snapshot, replacement, recreate] {
            DataRef now(tavlo_source_get_settings(current));
            if (!recreate && settingText(now, vst3_filter_keys::kPlugin) ==
                                 settingText(snapshot, vst3_filter_keys::kPlugin)) {
                tavlo_source_update(current, snapshot.get());
                return;
            }
            // Another effect: a filter made from the snapshot restores it with its state.
            *replacement = tavlo_source_create(tavlo_source_get_id(current),
                                               tavlo_source_get_name(current), snapshot.get());
        },
        [this, sourceId, filterId, parent, current, replacement, snapshot] {
            // Looked up again, because other changes may have run on the main thread while the
            // task was under way.
            const int si = sourceIndexOf(sourceId);
            const int fi = filterIndexOf(si, filterId);
            if (*replacement) {
                // The entry is gone, or already holds a different filter, so this replacement came
                // too late. It was not yet added to a chain, so releasing it is enough.
                if (fi < 0 || sources_[size_t(si)].filters[size_t(fi)].filter != current) {
                    tavlo_source_t* late = *replacement;
                    settings_.post([late] { tavlo_source_release(late); });
                    return;
                }
                Filter& slot = sources_[size_t(si)].filters[size_t(fi)];
                // The sheet still shows the old filter, which is about to be released.
                if (si == selectedSource_ && fi == selectedFilter_)
                    sheetView_->clear();
                slot.filter = *replacement;
                slot.effectName = settingText(snapshot, vst3_filter_keys::kName);
                // The watch goes by id, and the id now stands for a new object; what it knew
                // belongs to the old one.
                parameterWatch_.forget(filterId);
                // Posted after the entry has been switched over, so the window no longer points at
                // the old filter when its reference is dropped. applyChain then puts the
                // replacement into the real chain.
                onSettings(
                    [parent, current] {
                        tavlo_source_filter_remove(parent, current);
                        tavlo_source_release(current); // its editor goes with it
                    },
                    {});
                applyChain(si);
            }
            if (fi >= 0)
                selectFilterById(sourceId, filterId);
        });
}

// Puts a group of parameter values back: the old ones when before is true (undo), the new ones
// otherwise (redo). The filter is found by id across all sources, and nothing happens when it is
// in none of them.
void HostWindow::applyParameters(uint64_t filterId, const std::vector<ParameterChange>& changes,
                                 bool before) {
    for (const Source& source : sources_)
        for (const Filter& filter : source.filters)
            if (filter.id == filterId) {
                if (!ParameterWatch::apply(filter.filter, changes, before))
                    statusBar()->showMessage("the effect did not take every value back", 5000);
                parameterWatch_.settle(filterId, filter.filter);
                // The sheet holds a copy of the settings, so it needs a fresh one when it shows
                // this filter.
                if (sheetView_->filter() == filter.filter)
                    requestSheet(filter.filter);
                return;
            }
}

// Turns changes made in the effects themselves into undo steps. They have already taken effect
// when the poll finds them; each filter with changes gets one step, however many parameters moved.
void HostWindow::pollParameters() {
    if (shuttingDown_)
        return;
    for (const Source& source : sources_) {
        for (const Filter& filter : source.filters) {
            std::vector<ParameterChange> changes = parameterWatch_.poll(filter.id, filter.filter);
            if (changes.empty())
                continue;
            // One change gives Change “Gain” of “EQ”; three give Change 3 parameters of “EQ”.
            QString text = changes.size() == 1
                               ? "Change " + inQuotes(changes[0].title)
                               : QString("Change %1 parameters").arg(changes.size());
            text += " of " + inQuotes(tavlo_source_get_name(filter.filter));
            // The step keeps the id and not the pointer, since restoreFilter may put another
            // object behind the same id.
            const uint64_t id = filter.id;
            history_->push(new WindowCommand(
                text, [this, id, changes] { applyParameters(id, changes, false); },
                [this, id, changes] { applyParameters(id, changes, true); }));
        }
    }
}

// ---- the user's changes ------------------------------------------------------------------

void HostWindow::addFilter(const std::string& typeId, DataRef settings) {
    // Creates the filter and attaches it on the settings thread, then lists it and records the
    // step on the main thread. The history gets nothing until the filter exists, so a failed
    // creation leaves no step behind.
    if (selectedSource_ < 0 || shuttingDown_)
        return;
    tavlo_source_t* parent = sources_[size_t(selectedSource_)].source;
    const uint64_t sourceId = sources_[size_t(selectedSource_)].id;
    const std::string name = uniqueFilterName(sources_[size_t(selectedSource_)]);
    auto created = std::make_shared<tavlo_source_t*>(nullptr);
    onSettings(
        [parent, typeId, name, created, settings] {
            *created = tavlo_source_create(typeId.c_str(), name.c_str(), settings.get());
            if (*created)
                tavlo_source_filter_add(parent, *created);
        },
        [this, parent, created, typeId, sourceId, settings] {
            if (!*created) {
                statusBar()->showMessage(
                    QString::fromStdString("cannot create a filter of type " + typeId), 10000);
                return;
            }
            const int s = sourceIndexOf(sourceId);
            if (s < 0 || shuttingDown_) {
                // The source went away meanwhile.
                tavlo_source_t* orphan = *created;
                // The filter is already attached to its parent but is in no list, so it is
                // detached and the window's reference dropped here.
                settings_.post([parent, orphan] {
                    tavlo_source_filter_remove(parent, orphan);
                    tavlo_source_release(orphan);
                });
                return;
            }
            // The id is given here on the main thread, where nextId_ lives. The effect's name
            // comes from the picker's settings and is empty when none were passed.
            Filter filter{*created, nextId_++, true, settingText(settings, vst3_filter_keys::kName),
                          std::nullopt};
            sources_[size_t(s)].filters.push_back(filter);
            // The user may have selected another source in the meantime; the filter is still
            // added, but the selection stays where it is.
            if (s == selectedSource_) {
                refreshChain();
                selectFilter(int(sources_[size_t(s)].filters.size()) - 1);
            }
            const int index = int(sources_[size_t(s)].filters.size()) - 1;
            const std::string label = filter.effectName.empty()
                                          ? tavlo_source_get_name(filter.filter)
                                          : filter.effectName;
            history_->push(new WindowCommand(
                "Add " + inQuotes(label),
                [this, sourceId, index, filter] { insertFilter(sourceId, index, filter); },
                [this, sourceId, filter] {
                    Filter taken;
                    int at = 0;
                    takeFilter(sourceId, filter.id, taken, at);
                },
                [this, filter](bool undone) {
                    // The filter is released if the step is dropped while undone, when it is out
                    // of the chain; otherwise the window's list still holds it.
                    if (undone)
                        releaseLater(filter);
                }));
        });
}

void HostWindow::removeSelectedFilter() {
    if (selectedSource_ < 0 || selectedFilter_ < 0 || shuttingDown_)
        return;
    const uint64_t sourceId = sources_[size_t(selectedSource_)].id;
    Filter filter;
    int index = 0;
    // The removal happens before the step is pushed, because the step needs the entry and index
    // that takeFilter hands back.
    if (!takeFilter(sourceId, sources_[size_t(selectedSource_)].filters[size_t(selectedFilter_)].id,
                    filter, index))
        return;
    history_->push(new WindowCommand(
        "Remove " + inQuotes(tavlo_source_get_name(filter.filter)),
        [this, sourceId, filter] {
            Filter taken;
            int at = 0;
            takeFilter(sourceId, filter.id, taken, at);
        },
        [this, sourceId, index, filter] { insertFilter(sourceId, index, filter); },
        [this, filter](bool undone) {
            // The reverse of adding: after an undo the filter is back in the list, which then
            // holds the reference, so there is nothing to release.
            if (!undone)
                releaseLater(filter);
        }));
}

void HostWindow::moveSelectedFilter(int step) {
    // Needs no check for the ends. Moving the first filter up asks for -1, and without a selection
    // from is -1; moveFilter turns both down.
    moveFilter(selectedFilter_, selectedFilter_ + step);
}

void HostWindow::moveFilter(int from, int to) {
    if (selectedSource_ < 0 || shuttingDown_)
        return;
    const std::vector<Filter>& filters = sources_[size_t(selectedSource_)].filters;
    if (from < 0 || to < 0 || from >= int(filters.size()) || to >= int(filters.size()) ||
        from == to) {
        refreshChain(); // a drag that ends where it began puts the list back
        return;
    }
    const uint64_t sourceId = sources_[size_t(selectedSource_)].id;
    const QString text = "Move " + inQuotes(tavlo_source_get_name(filters[size_t(from)].filter));
    // Nothing has been moved yet: the step's redo does the reordering. No drop function is needed,
    // since the step holds positions and an id but no object.
    history_->push(new WindowCommand(
        text, [this, sourceId, from, to] { reorderFilters(sourceId, from, to); },
        [this, sourceId, from, to] { reorderFilters(sourceId, to, from); }, {}, false));
}

void HostWindow::setFilterEnabled(int index, bool enabled) {
    if (selectedSource_ < 0 || shuttingDown_)
        return;
    const std::vector<Filter>& filters = sources_[size_t(selectedSource_)].filters;
    // Asking for the state the filter already has makes no step. This also guarantees that the
    // earlier state was the opposite, so undo can use !enabled.
    if (index < 0 || index >= int(filters.size()) || filters[size_t(index)].enabled == enabled)
        return;
    const uint64_t sourceId = sources_[size_t(selectedSource_)].id;
    const uint64_t filterId = filters[size_t(index)].id;
    const QString text = QString(enabled ? "Enable " : "Disable ") +
                         inQuotes(tavlo_source_get_name(filters[size_t(index)].filter));
    history_->push(new WindowCommand(
        text, [this, sourceId, filterId, enabled] { enableFilter(sourceId, filterId, enabled); },
        [this, sourceId, filterId, enabled] { enableFilter(sourceId, filterId, !enabled); }, {},
        false));
}

void HostWindow::renameFilter(int index, const std::string& name) {
    if (selectedSource_ < 0 || shuttingDown_ || name.empty())
        return;
    const Source& source = sources_[size_t(selectedSource_)];
    if (index < 0 || index >= int(source.filters.size()))
        return;
    const std::string old = tavlo_source_get_name(source.filters[size_t(index)].filter);
    // An unchanged name would leave a step on the history that does nothing.
    if (old == name)
        return;
    const uint64_t sourceId = source.id, filterId = source.filters[size_t(index)].id;
    history_->push(new WindowCommand(
        "Rename " + inQuotes(old),
        [this, sourceId, filterId, name] { renameObject(sourceId, filterId, name); },
        [this, sourceId, filterId, old] { renameObject(sourceId, filterId, old); }, {}, false));
}

void HostWindow::renameSource(int index, const std::string& name) {
    if (index < 0 || index >= int(sources_.size()) || shuttingDown_ || name.empty())
        return;
    const std::string old = tavlo_source_get_name(sources_[size_t(index)].source);
    if (old == name)
        return;
    // Side-chains find their source by name, so two sources with one name could not be told apart,
    // and a later rename would carry along filters that meant the other. renameFilter has no such
    // check.
    for (const Source& other : sources_)
        if (name == tavlo_source_get_name(other.source)) {
            statusBar()->showMessage(inQuotes(name) + " is the name of another source", 5000);
            return;
        }
    const uint64_t sourceId = sources_[size_t(index)].id;
    history_->push(new WindowCommand(
        "Rename " + inQuotes(old), [this, sourceId, name] { renameObject(sourceId, 0, name); },
        [this, sourceId, old] { renameObject(sourceId, 0, old); }, {}, false));
}

void HostWindow::removeSource(int index) {
    if (index < 0 || index >= int(sources_.size()) || shuttingDown_)
        return;
    Source source;
    int at = 0;
    const uint64_t sourceId = sources_[size_t(index)].id;
    // As with filters, the source is taken out first, so that the step can hold the whole entry
    // and the position to restore.
    if (!takeSource(sourceId, source, at))
        return;
    history_->push(new WindowCommand(
        "Remove " + inQuotes(tavlo_source_get_name(source.source)),
        [this, sourceId] {
            Source taken;
            int where = 0;
            takeSource(sourceId, taken, where);
        },
        [this, at, source] { insertSource(at, source); },
        [this, source](bool undone) {
            if (!undone)
                releaseLater(source);
        }));
}

// Applies an edit from the property sheet and records it as a step with full snapshots from before
// and after. Undo and redo go through restoreFilter, which can bring back a different effect if
// the edit switched it.
void HostWindow::applyChange(tavlo_source_t* filter, DataRef changes) {
    // Stays 0 for a filter that is in no chain, such as the probe. Its edit is still applied and
    // shown, but makes no undo step.
    uint64_t sourceId = 0, filterId = 0;
    for (const Source& source : sources_)
        for (const Filter& f : source.filters)
            if (f.filter == filter) {
                sourceId = source.id;
                filterId = f.id;
            }
    auto copy = std::make_shared<DataRef>();
    auto before = std::make_shared<DataRef>();
    auto after = std::make_shared<DataRef>();
    onSettings(
        [filter, changes, copy, before, after] {
            // Saved settings carry the effect's state: what undo needs to bring it back.
            // Copies: save hands out the filter's own settings, which the update changes.
            DataRef was(tavlo_source_save(filter));
            *before = DataRef::created();
            tavlo_data_apply(before->get(), was.get());
            tavlo_source_update(filter, changes.get());
            *after = DataRef::created();
            // Saved again after the update, so that redo has the resulting state and not just the
            // keys the user edited.
            DataRef saved(tavlo_source_save(filter));
            tavlo_data_apply(after->get(), saved.get());
            *copy = copySettingsOf(filter);
        },
        [this, filter, copy, before, after, sourceId, filterId] {
            showSettingsCopy(filter, *copy);
            if (!filterId || shuttingDown_)
                return;
            // A different effect identifier means the edit loaded another effect, and the step's
            // text then says Switch … to … with the new effect's name.
            const bool switched = settingText(*before, vst3_filter_keys::kPlugin) !=
                                  settingText(*after, vst3_filter_keys::kPlugin);
            QString text = switched ? "Switch " + inQuotes(tavlo_source_get_name(filter)) + " to " +
                                          inQuotes(settingText(*after, vst3_filter_keys::kName))
                                    : "Change " + inQuotes(tavlo_source_get_name(filter));
            const DataRef was = *before, now = *after;
            parameterWatch_.forget(filterId);
            history_->push(new WindowCommand(
                text, [this, sourceId, filterId, now] { restoreFilter(sourceId, filterId, now); },
                [this, sourceId, filterId, was] { restoreFilter(sourceId, filterId, was); }));
        });
}

// Reads the file at once, but compares it with the effect later, when the filter's settings have
// been saved. True therefore means that the file could be read; a preset for another effect is
// reported in the status bar afterwards and makes no step.
bool HostWindow::loadPreset(int index, const std::string& path) {
    if (selectedSource_ < 0 || shuttingDown_)
        return false;
    const Source& source = sources_[size_t(selectedSource_)];
    if (index < 0 || index >= int(source.filters.size()))
        return false;
    const Filter& filter = source.filters[size_t(index)];
    PresetContents preset;
    std::string error;
    if (!readPresetFile(path, preset, error)) {
        statusBar()->showMessage(QString::fromStdString(error), 10000);
        return false;
    }
    const uint64_t sourceId = source.id, filterId = filter.id;
    tavlo_source_t* object = filter.filter;
    auto before = std::make_shared<DataRef>();
    onSettings(
        [object, before] {
            // Saved on the settings thread and copied, so the main thread works on a snapshot that
            // later changes to the filter don't touch.
            DataRef saved(tavlo_source_save(object));
            *before = DataRef::created();
            tavlo_data_apply(before->get(), saved.get());
        },
        [this, sourceId, filterId, before, preset, path] {
            if (preset.classId != settingText(*before, vst3_filter_keys::kPlugin)) {
                statusBar()->showMessage(
                    QString::fromStdString(path + ": the preset is for another effect (class " +
                                           preset.classId + ")"),
                    10000);
                return;
            }
            // Starts from a full copy of the old settings and replaces the two states, so the
            // other settings survive the preset. The copy also keeps the undo snapshot unchanged.
            DataRef after = DataRef::created();
            tavlo_data_apply(after.get(), before->get());
            tavlo_data_set_string(after.get(), vst3_filter_keys::kState,
                                  encodeStateHex(preset.componentState).c_str());
            tavlo_data_set_string(after.get(), vst3_filter_keys::kControllerState,
                                  encodeStateHex(preset.controllerState).c_str());
            const DataRef was = *before;
            const QString name =
                QString::fromStdString(std::filesystem::path(path).stem().string());
            history_->push(new WindowCommand(
                "Load preset " + inQuotes(name.toStdString()),
                [this, sourceId, filterId, after] {
                    // Both snapshots name the same effect, so without recreate restoreFilter would
                    // merely update the filter in place. With it, a new filter is created from the
                    // snapshot, on undo as well.
                    restoreFilter(sourceId, filterId, after, true);
                },
                [this, sourceId, filterId, was] { restoreFilter(sourceId, filterId, was, true); },
                {}, false));
        });
    return true;
}

void HostWindow::savePreset(int index, const std::string& path, std::function<void(bool)> done) {
    if (selectedSource_ < 0 || shuttingDown_ ||
        index >= int(sources_[size_t(selectedSource_)].filters.size()) || index < 0) {
        // A request that can't be met is answered at once, before the method returns; otherwise
        // done runs later, after the file has been written or refused.
        if (done)
            done(false);
        return;
    }
    tavlo_source_t* object = sources_[size_t(selectedSource_)].filters[size_t(index)].filter;
    auto saved = std::make_shared<DataRef>();
    onSettings(
        [object, saved] {
            DataRef own(tavlo_source_save(object));
            *saved = DataRef::created();
            tavlo_data_apply(saved->get(), own.get());
        },
        [this, saved, path, done] {
            PresetContents preset;
            preset.classId = settingText(*saved, vst3_filter_keys::kPlugin);
            preset.componentState = decodeStateHex(settingText(*saved, vst3_filter_keys::kState));
            preset.controllerState =
                decodeStateHex(settingText(*saved, vst3_filter_keys::kControllerState));
            std::string error = "the effect saved no state";
            // Without a component state the && stops before writePresetFile: no file is written
            // and error keeps the text above. An empty controller state alone doesn't prevent
            // saving.
            const bool ok = !preset.componentState.empty() && writePresetFile(path, preset, error);
            statusBar()->showMessage(QString::fromStdString(ok ? "Saved preset " + path : error),
                                     ok ? 5000 : 10000);
            if (done)
                done(ok);
        });
}
