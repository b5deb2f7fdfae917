/*
 * Puts together the list of VST3 effects and answers questions about its entries. Names and class
 * ids come from the property sheet of a temporary filter, but bundle paths come only from the
 * module's log lines, which a ModuleListWatcher collects under a mutex. The command thread waits
 * on that watcher and has the main thread read the sheet again until the list is enabled; then it
 * joins paths to choices by class id and order. The resulting catalog can be searched by name, and
 * a choice found there can be passed to the filter type's query for its layouts and other details.
 */
#include "plugin_catalog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include <tavlo/base.h>
#include <tavlo/properties.h>
#include <tavlo/source.h>

#include "app_runtime.h"
#include "app_thread.h"
#include "command_error.h"
#include "data_ref.h"
#include "tavlo/text/line_escape.h"
#include "vst3_filter_keys.h"

namespace {
// The longest pause between two readings of the sheet while nothing is logged.
constexpr std::chrono::milliseconds pollInterval{50};
// The module enables the list a little after its scan's last line (once the scanner process
// is reaped): for a while after news the sheet is read often.
constexpr std::chrono::milliseconds afterNewsInterval{2};
// At one reading per 2 ms, this allows at most about 125 quick readings after the last line before
// the slower pace returns.
constexpr std::chrono::milliseconds afterNewsSpan{250};

// hasList is false when the sheet or its list property is missing. The choices are copied even
// while a scan runs, so they count as complete only when listEnabled is true.
struct SheetReading {
    bool hasList = false;
    bool listEnabled = false; // false while a scan runs
    std::vector<PluginChoice> choices;
};

// Main thread.
SheetReading readSheet(tavlo_source_t* filter) {
    ASSERT_APP_THREAD(AppThread::Main);
    SheetReading reading;
    tavlo_properties_t* sheet = tavlo_source_properties(filter);
    if (!sheet)
        return reading;
    if (tavlo_property_t* list = tavlo_properties_get(sheet, vst3_filter_keys::kPlugin)) {
        reading.hasList = true;
        reading.listEnabled = tavlo_property_enabled(list);
        for (size_t i = 0; i < tavlo_property_list_item_count(list); ++i) {
            std::string value = tavlo_property_list_item_string(list, i);
            if (value.empty())
                continue; // the "select an effect" choice
            // The bundle path stays empty here; readPluginCatalog() fills it in from the log.
            reading.choices.push_back({tavlo_property_list_item_name(list, i), value, {}});
        }
    }
    // The list belongs to the sheet and goes with it, which is why names and values were copied
    // into strings above.
    tavlo_properties_destroy(sheet);
    return reading;
}


// Folds A to Z only, whatever the locale. Other bytes stay as they are, so UTF-8 text is not
// damaged, but "É" and "é" remain different.
std::string foldAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}
} // namespace

// The callback holds its own share of the state, so it can still be called after the watcher
// object is gone. It tells the module's notes apart by their exact opening words; a change to
// those words in the module has to be repeated here.
LogRelay::Watcher ModuleListWatcher::watcher() {
    std::shared_ptr<Shared> shared = shared_;
    return [shared](int, const std::string& line) {
        static const std::string effect = "[VST3 Scanner] Effect ";
        static const std::string skipped = "[VST3 Scanner] Skipped ";
        static const std::string failed = "[VST3 Scanner] Scan failed (";
        static const std::string heading = "[VST3 Scanner] Available plugins:";
        static const std::string unsaved = "[VST3 Scanner] List not saved (";
        // The module's own notes are one line each. A message that spans lines is output of
        // another process passed on whole (the scanner's standard error): the lines in it
        // restate, or run into, notes logged on their own.
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Counts every line, also those that are ignored below, because any logging is a
            // reason to read the sheet again.
            ++shared->lines;
        }
        shared->changed.notify_all();
        if (line.find('\n') != std::string::npos)
            return;
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (line == heading) {
            // A list is being logged anew: what an earlier one said no longer holds.
            shared->pathsById.clear();
            shared->skipped.clear();
        } else if (line.rfind(effect, 0) == 0) {
            // The first " in " after the id ends it, so a path that contains " in " stays whole.
            // "Effect 12AB in /fx/A.vst3" files "/fx/A.vst3" under "12AB"; a second bundle with
            // that id is appended after it.
            const size_t in = line.find(" in ", effect.size());
            if (in != std::string::npos)
                shared->pathsById[line.substr(effect.size(), in - effect.size())].push_back(
                    tavlo::unescapeLine(line.substr(in + 4)));
        } else if (line.rfind(skipped, 0) == 0) {
            // The reason may hold ": " ("exception: ..."); a bundle path ends in ".vst3".
            const size_t end = line.find(".vst3: ", skipped.size());
            if (end == std::string::npos)
                return;
            // Adding 5 keeps ".vst3" in the path, and adding 7 further down also steps over ": ".
            // "/fx/A.vst3: no effect" gives the path "/fx/A.vst3" and the reason "no effect".
            std::string path = tavlo::unescapeLine(line.substr(skipped.size(), end + 5 - skipped.size()));
            // Named once, as the list file has it once.
            const bool named = std::any_of(shared->skipped.begin(), shared->skipped.end(),
                                           [&](const SkippedPlugin& s) { return s.path == path; });
            if (!named)
                shared->skipped.push_back({std::move(path), line.substr(end + 7)});
        } else if (line.rfind(unsaved, 0) == 0) {
            // Searching from the end lets the reason itself contain "); ". An empty reason is not
            // stored, so an empty string can mean that no problem was logged.
            const size_t end = line.rfind("); ");
            if (end != std::string::npos && end > unsaved.size())
                shared->unsaved = line.substr(unsaved.size(), end - unsaved.size());
        } else if (line.rfind(failed, 0) == 0) {
            const size_t end = line.rfind("); ");
            if (end != std::string::npos && end > failed.size())
                shared->problem = line.substr(failed.size(), end - failed.size());
        }
    };
}

// Forgets what was read from the log but leaves the line count alone: a count that a caller took
// from news() must stay comparable in waitForNewsAfter().
void ModuleListWatcher::reset() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->pathsById.clear();
    shared_->skipped.clear();
    shared_->problem.clear();
    shared_->unsaved.clear();
}

std::map<std::string, std::vector<std::string>> ModuleListWatcher::pathsById() const {
    // Returns a copy made under the lock, so the caller can walk it while further lines arrive.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->pathsById;
}

std::vector<SkippedPlugin> ModuleListWatcher::skipped() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->skipped;
}

unsigned long long ModuleListWatcher::news() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->lines;
}

bool ModuleListWatcher::waitForNewsAfter(unsigned long long seen,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // The condition is tested before sleeping, so a line logged between news() and this call
    // returns true at once. False means the timeout passed without a new line.
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->lines > seen; });
}

std::string ModuleListWatcher::unsavedProblem() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->unsaved;
}

std::string ModuleListWatcher::scanProblem() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->problem;
}

namespace {

// Main thread.
bool pressRescan(tavlo_source_t* filter) {
    ASSERT_APP_THREAD(AppThread::Main);
    tavlo_properties_t* sheet = tavlo_source_properties(filter);
    if (!sheet)
        return false;
    tavlo_property_t* rescan = tavlo_properties_get(sheet, vst3_filter_keys::kRescan);
    // A missing or disabled button is not clicked and counts as not pressed, as does a click that
    // returns false.
    const bool pressed = rescan && tavlo_property_enabled(rescan) &&
                         tavlo_property_button_clicked(rescan, tavlo_source_get_data(filter));
    tavlo_properties_destroy(sheet);
    return pressed;
}

// Command thread: rebuilds the sheet until the list is enabled or the deadline passes. It
// looks again whenever the module logs (a scan ends with its summary line), soon after news
// in case the list is enabled just after the line, and now and then without news.
SheetReading awaitList(AppRuntime& runtime, const ModuleListWatcher& watcher, tavlo_source_t* probe,
                       std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    SheetReading reading;
    // Starts a full span in the past, so that the first wait uses the slower interval; only a
    // logged line brings the quick one.
    Clock::time_point lastNews = Clock::now() - afterNewsSpan;
    for (;;) {
        // The count is taken before the sheet is read. A line that arrives during the reading then
        // ends the wait below immediately; taken afterwards, it would hide that line.
        const unsigned long long seen = watcher.news();
        runtime.runOnMainThread([&] { reading = readSheet(probe); });
        const Clock::time_point now = Clock::now();
        // The deadline is tested after a reading, so there is at least one even with a timeout of
        // zero. The caller learns from hasList and listEnabled which of the three conditions ended
        // the loop.
        if (!reading.hasList || reading.listEnabled || now >= deadline)
            return reading;
        const bool recent = now - lastNews < afterNewsSpan;
        if (watcher.waitForNewsAfter(seen, recent ? afterNewsInterval : pollInterval))
            lastNews = Clock::now();
    }
}

} // namespace

std::vector<PluginChoice> readPluginCatalog(AppRuntime& runtime, ModuleListWatcher& watcher,
                                            std::chrono::seconds timeout, bool rescan) {
    ASSERT_APP_THREAD(AppThread::Command);
    if (!tavlo_find_source_info(vst3_filter_keys::kFilterType))
        throw usageError(std::string("unknown filter type '") + vst3_filter_keys::kFilterType +
                         "'");
    // This filter exists only to have its property sheet read. It is a raw pointer, created and
    // released through settings().run().
    tavlo_source_t* probe = runtime.settings().run(
        [] { return tavlo_source_create(vst3_filter_keys::kFilterType, "plug-in list", nullptr); });
    if (!probe)
        throw CommandError(exitFailure, "a vst3_filter could not be created");

    // One deadline covers both waits: with 120 s allowed and 100 s spent on the first scan, a
    // rescan has 20 s left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    SheetReading reading = awaitList(runtime, watcher, probe, deadline);
    bool rescanRefused = false;
    if (rescan && reading.hasList && reading.listEnabled) {
        // Cleared before the button is pressed: clearing afterwards could drop lines the new scan
        // has already logged.
        watcher.reset();
        bool pressed = false;
        runtime.runOnMainThread([&] { pressed = pressRescan(probe); });
        rescanRefused = !pressed;
        if (pressed)
            reading = awaitList(runtime, watcher, probe, deadline);
    }
    // Released before the checks below, since each of them may throw and nothing else would
    // release it. That is also why a refused rescan is only noted above and reported further down.
    runtime.settings().run([probe] { tavlo_source_release(probe); });

    if (!reading.hasList)
        throw CommandError(exitFailure, "the vst3_filter property sheet has no effect list");
    if (!reading.listEnabled)
        throw CommandError(exitFailure, "the plug-in scan did not finish within " +
                                            std::to_string(timeout.count()) + " s");
    if (rescanRefused)
        throw CommandError(exitFailure, "the plug-in rescan could not be started");
    // The sheet and the log list the effects in the same order, so the n-th choice with an
    // id takes the n-th path logged for it (two bundles may claim one id).
    std::map<std::string, std::vector<std::string>> paths = watcher.pathsById();
    // Counts how many choices with each id have been seen. If one id has the paths /a and /b, its
    // first choice takes /a, its second /b, and a third would keep an empty path.
    std::map<std::string, size_t> used;
    for (PluginChoice& choice : reading.choices) {
        auto found = paths.find(choice.classId);
        size_t& index = used[choice.classId];
        if (found != paths.end() && index < found->second.size())
            choice.bundlePath = found->second[index];
        ++index;
    }
    return reading.choices;
}

// Exact matches win over those that differ in case. With "Gate" and "GATE" in the catalog, "Gate"
// finds the first alone, while "gate" finds both.
std::vector<PluginChoice> findPluginsNamed(const std::vector<PluginChoice>& catalog,
                                           const std::string& name) {
    std::vector<PluginChoice> exact, folded;
    for (const PluginChoice& choice : catalog) {
        if (choice.label == name)
            exact.push_back(choice);
        else if (foldAscii(choice.label) == foldAscii(name))
            folded.push_back(choice);
    }
    std::vector<PluginChoice>& matches = exact.empty() ? folded : exact;
    // One bundle reached through a link as well as where it lies is one effect, not a choice
    // to make: the first path found stands for it.
    std::vector<PluginChoice> distinct;
    // Runs parallel to distinct: bundles[i] is the resolved path of distinct[i].
    std::vector<std::string> bundles;
    for (PluginChoice& choice : matches) {
        std::error_code error;
        std::string bundle = std::filesystem::canonical(choice.bundlePath, error).string();
        // An empty path, or one that no longer exists, cannot be resolved and is compared as it is
        // written.
        if (error)
            bundle = choice.bundlePath;
        bool seen = false;
        // Both class id and bundle must agree, so two effects from one bundle stay separate.
        for (size_t i = 0; i < distinct.size() && !seen; ++i)
            seen = distinct[i].classId == choice.classId && bundles[i] == bundle;
        if (seen)
            continue;
        distinct.push_back(std::move(choice));
        bundles.push_back(std::move(bundle));
    }
    return distinct;
}

// Makes text from a plug-in fit on one line of a message and keeps control characters from
// reaching the terminal. Backslashes are doubled so that an escape cannot be confused with text
// that merely looks like one.
std::string printableText(const std::string& text) {
    std::string printable;
    printable.reserve(text.size());
    for (char c : text) {
        // Where char is signed, UTF-8 bytes are negative and would pass the test for values below
        // 0x20. As unsigned they are 0x80 or more and are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            printable += "\\\\";
        } else if (c == '\n') {
            printable += "\\n";
        } else if (c == '\t') {
            printable += "\\t";
        } else if (c == '\r') {
            printable += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            printable += "\\x";
            // The high four bits come first: 0x1B gives digits 1 and 11, so "\x1b".
            printable += digits[byte >> 4];
            printable += digits[byte & 15];
        } else {
            printable += c;
        }
    }
    return printable;
}

PluginChoice findOnePluginNamed(const std::vector<PluginChoice>& catalog, const std::string& name) {
    std::vector<PluginChoice> matches = findPluginsNamed(catalog, name);
    if (matches.empty())
        throw usageError("no VST3 effect named '" + name + "' (tavlo plugins lists them)");
    if (matches.size() > 1) {
        // Each candidate is listed with its class id and bundle, which is what --class and --vst3
        // need to pick one.
        std::string candidates;
        for (const PluginChoice& match : matches) {
            candidates +=
                "\n  " + printableText(match.label) + "  " + match.classId + "  " +
                (match.bundlePath.empty() ? "(no path)" : printableText(match.bundlePath));
        }
        throw usageError("several VST3 effects are named '" + name + "'; use --vst3 BUNDLE " +
                         "--class CLASSID with one of:" + candidates);
    }
    return matches.front();
}

namespace {
// Main thread: the filter type's answer about one list entry.
bool askListEntry(const PluginChoice& choice, DataRef& answer) {
    DataRef arguments = DataRef::created();
    tavlo_data_set_string(arguments.get(), "class_id", choice.classId.c_str());
    tavlo_data_set_string(arguments.get(), "path", choice.bundlePath.c_str());
    return tavlo_source_type_query(vst3_filter_keys::kFilterType, "vst3_list_entry",
                                   arguments.get(), answer.get());
}

std::string textOf(const DataRef& data, const char* key) {
    const char* value = tavlo_data_get_string(data.get(), key);
    // A std::string must not be built from a null pointer, so a null answer becomes an empty
    // string.
    return value ? value : "";
}

int intOf(const DataRef& data, const char* key) {
    return static_cast<int>(tavlo_data_get_int(data.get(), key));
}
} // namespace

// The pointer leads into layouts and holds only until that vector changes or the ListedEffect goes
// away.
const ListedLayout* ListedEffect::acceptedAt(int hostChannels) const {
    for (const ListedLayout& layout : layouts) {
        if (layout.hostChannels == hostChannels)
            return &layout;
    }
    return nullptr;
}

// With only a one-channel layout listed, 2 host channels give "Runs as 2 linked mono instances,
// one per channel.", while an effect that lists only two channels does not load at 1 or 6.
// refuseListedLayout() in params_command.cpp compares against "does not load", so that text has to
// stay the same in both places.
std::string ListedEffect::howItRuns(int hostChannels) const {
    if (!probed)
        return "unknown";
    if (!probeError.empty())
        return "does not load";
    // The texts of the filter's property sheet, so that both say the same.
    std::string how;
    if (!acceptedAt(hostChannels)) {
        if (hostChannels <= 1 || !acceptedAt(1))
            return "does not load";
        how =
            "Runs as " + std::to_string(hostChannels) + " linked mono instances, one per channel.";
    }
    // A fixed block length adds its sentence after the linked-mono one, or stands alone. "one
    // instance" is left for effects that need neither remark.
    if (fixedBlockFrames > 0)
        how += std::string(how.empty() ? "" : " ") + "Runs in blocks of " +
               std::to_string(fixedBlockFrames) + " frames: the effect processes no other length.";
    return how.empty() ? "one instance" : how;
}

// Fills the result in stages: a failed query or an unknown entry leaves found false, and an entry
// not yet probed gets only its name, path and plug-in name. Callers therefore have to check found
// and probed before they use the remaining fields.
ListedEffect listedEffectFor(const PluginChoice& choice) {
    ASSERT_APP_THREAD(AppThread::Main);
    ListedEffect effect;
    DataRef answer = DataRef::created();
    if (!askListEntry(choice, answer) || !tavlo_data_get_bool(answer.get(), "found"))
        return effect;
    effect.found = true;
    effect.name = textOf(answer, "name");
    effect.path = textOf(answer, "path");
    effect.pluginName = textOf(answer, "plugin_name");
    effect.probed = tavlo_data_get_bool(answer.get(), "probed");
    if (!effect.probed)
        return effect;
    effect.vendor = textOf(answer, "vendor");
    effect.subCategories = textOf(answer, "sub_categories");
    effect.probeError = textOf(answer, "probe_error");
    if (tavlo_data_array_t* layouts = tavlo_data_get_array(answer.get(), "layouts")) {
        for (size_t index = 0; index < tavlo_data_array_count(layouts); ++index) {
            DataRef item(tavlo_data_array_item(layouts, index));
            effect.layouts.push_back({intOf(item, "host_channels"), intOf(item, "input_channels"),
                                      intOf(item, "output_channels")});
        }
        tavlo_data_array_release(layouts);
    }
    effect.sidechainChannels = intOf(answer, "sidechain_channels");
    effect.latencySamples = intOf(answer, "latency_samples");
    effect.fixedBlockFrames = intOf(answer, "fixed_block_frames");
    effect.hasEditor = tavlo_data_get_bool(answer.get(), "has_editor");
    effect.parameterCount = intOf(answer, "parameter_count");
    effect.programCount = intOf(answer, "program_count");
    return effect;
}

ListedEffect readListedEffect(AppRuntime& runtime, const PluginChoice& choice) {
    ListedEffect effect;
    // The lambda writes to a local by reference, so the call has to be finished before effect is
    // returned.
    runtime.runOnMainThread([&] { effect = listedEffectFor(choice); });
    return effect;
}
