/*
 * Checks the types of a scene file's values and reads or stores its output format. The check
 * parses the file with Qt, whose values keep their JSON type, and walks the sources, their filters
 * and then the audio object, stopping at the first error. Reading and storing the format go
 * through the tavlo data layer instead.
 */
#include "scene_checks.h"

#include <cmath>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "command_error.h"
#include "render_settings_check.h"
#include "speaker_layout_names.h"
#include "vst3_filter_keys.h"

namespace {
// The text keys the readers of a scene take, wherever they occur in a settings object.
constexpr const char* textKeys[] = {vst3_filter_keys::kPlugin,
                                    vst3_filter_keys::kPath,
                                    vst3_filter_keys::kName,
                                    vst3_filter_keys::kState,
                                    vst3_filter_keys::kControllerState,
                                    vst3_filter_keys::kSidechainSource,
                                    "path"};

[[noreturn]] void wrongType(const std::string& path, const std::string& where,
                            const std::string& expected) {
    throw usageError("the scene file '" + path + "': " + where + " must be " + expected);
}

// Only keys that are present are judged: an entry without "id", "name" or "settings" passes, while
// one set to null fails, since null is neither a text nor an object. The where text starts the
// message, as in "source 1 filter 2".
void checkEntry(const std::string& path, const QJsonObject& entry, const std::string& where) {
    for (const char* key : {"id", "name"})
        if (entry.contains(key) && !entry.value(key).isString())
            wrongType(path, where + " \"" + key + "\"", "a text");
    if (entry.contains("settings")) {
        if (!entry.value("settings").isObject())
            wrongType(path, where + " \"settings\"", "an object");
        const QJsonObject settings = entry.value("settings").toObject();
        // This loop has to come before the state check below. There toString() turns a number into
        // an empty string, which isStateText accepts, so a state of the wrong type would pass
        // unnoticed; a missing state passes in the same way, as intended.
        for (const char* key : textKeys)
            if (settings.contains(key) && !settings.value(key).isString())
                wrongType(path, where + " setting \"" + key + "\"", "a text");
        // A state the module cannot decode would leave the effect at its defaults unsaid.
        for (const char* key : {"vst3_state", "vst3_ctrl_state"})
            if (!isStateText(settings.value(key).toString().toStdString()))
                wrongType(path, where + " setting \"" + key + "\"",
                          "hexadecimal text of even length (two digits per byte)");
    }
}

// plainJson tells an empty but valid object from a file that could not be opened or parsed, as
// both return an empty object. A document with an array at the top also counts as not plain.
QJsonObject sceneObject(const std::string& path, bool& plainJson) {
    QFile file(QString::fromStdString(path));
    plainJson = false;
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    plainJson = error.error == QJsonParseError::NoError && document.isObject();
    return plainJson ? document.object() : QJsonObject();
}
} // namespace

void checkSceneValueTypes(const std::string& path) {
    bool plainJson = false;
    const QJsonObject scene = sceneObject(path, plainJson);
    if (!plainJson)
        return;
    if (scene.contains("sources") && !scene.value("sources").isArray())
        wrongType(path, "\"sources\"", "an array");
    const QJsonArray sources = scene.value("sources").toArray();
    for (int s = 0; s < sources.size(); ++s) {
        const std::string where = "source " + std::to_string(s + 1);
        if (!sources[s].isObject())
            wrongType(path, where, "an object");
        const QJsonObject source = sources[s].toObject();
        checkEntry(path, source, where);
        if (source.contains("filters") && !source.value("filters").isArray())
            wrongType(path, where + " \"filters\"", "an array");
        const QJsonArray filters = source.value("filters").toArray();
        for (int f = 0; f < filters.size(); ++f) {
            const std::string filterWhere = where + " filter " + std::to_string(f + 1);
            if (!filters[f].isObject())
                wrongType(path, filterWhere, "an object");
            checkEntry(path, filters[f].toObject(), filterWhere);
        }
    }
    if (scene.contains("audio")) {
        if (!scene.value("audio").isObject())
            wrongType(path, "\"audio\"", "an object");
        const QJsonObject audio = scene.value("audio").toObject();
        // A missing rate reads as undefined, which isDouble() would refuse, so contains() has to
        // guard the test. 44100.5 fails against its floor; 8000 and 384000 themselves pass.
        const QJsonValue rate = audio.value("sample_rate");
        // One rule for the scene's rate, the same as --rate: a whole number of hertz in the
        // output's range (no 0 meaning "the default", no huge numbers that do not fit).
        if (audio.contains("sample_rate") &&
            (!rate.isDouble() || rate.toDouble() != std::floor(rate.toDouble()) ||
             rate.toDouble() < 8000 || rate.toDouble() > 384000))
            wrongType(path, "\"audio\" \"sample_rate\"", "a whole number from 8000 to 384000");
        if (audio.contains("layout") && !audio.value("layout").isString())
            wrongType(path, "\"audio\" \"layout\"", "a text");
    }
}

SceneAudioFormat readSceneAudioFormat(const std::string& path) {
    SceneAudioFormat format;
    DataRef scene(tavlo_data_create_from_json_file(path.c_str()));
    if (!scene)
        return format;
    DataRef audio(tavlo_data_get_obj(scene.get(), "audio"));
    if (!audio)
        return format;
    // checkSceneValueTypes has held the rate to 8000 .. 384000 when the file gives one.
    const long long rate = tavlo_data_get_int(audio.get(), "sample_rate");
    // Text that is not plain JSON skips that check, so the range is tested again before the cast:
    // 4295015296 would otherwise wrap to 48000 in 32 bits.
    format.sampleRate = rate >= 8000 && rate <= 384000 ? uint32_t(rate) : 0;
    const std::string layout = tavlo_data_get_string(audio.get(), "layout");
    if (!layout.empty()) {
        // The unknown value also stands for a scene that names no layout, so a name that is not
        // recognised has to throw to be told apart.
        format.speakers = speakerLayoutFromName(layout);
        if (format.speakers == TAVLO_SPEAKERS_UNKNOWN)
            throw usageError("the scene file '" + path + "': unknown layout '" + layout + "'");
    }
    return format;
}

// The rate is stored unchecked: callers must pass a value from 8000 to 384000, or
// checkSceneValueTypes refuses the saved scene when it is read back.
void storeSceneAudioFormat(const DataRef& scene, uint32_t sampleRate, tavlo_speaker_layout layout) {
    DataRef audio = DataRef::created();
    tavlo_data_set_int(audio.get(), "sample_rate", sampleRate);
    tavlo_data_set_string(audio.get(), "layout", speakerLayoutName(layout).c_str());
    tavlo_data_set_obj(scene.get(), "audio", audio.get());
}
