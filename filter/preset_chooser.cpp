/*
 * Asks for a preset file through a replaceable function pointer, falling back to the Qt file
 * dialog while none is set.
 */
#include "filter/preset_chooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>

#include <atomic>

namespace {

std::string askWithDialog(bool save, const std::string& folder) {
    // Without a widget application (a headless host) there is nothing to show a dialog in.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return "";
    const QString filter = QStringLiteral("VST3 presets (*.vstpreset)");
    const QString start = QString::fromStdString(folder);
    const QString chosen =
        save ? QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save preset"), start, filter)
             : QFileDialog::getOpenFileName(nullptr, QStringLiteral("Load preset"), start, filter);
    std::string path = chosen.toStdString();
    // A name typed without the extension gets it here, so "lead" becomes "lead.vstpreset"; an
    // empty path means cancelled and must stay empty.
    if (save && !path.empty() && !chosen.endsWith(QStringLiteral(".vstpreset")))
        path += ".vstpreset";
    return path;
}

std::atomic<PresetFileChooser> chooser{nullptr};

} // namespace

std::string choosePresetFile(bool save, const std::string& folder) {
    // Loaded once, so the pointer tested for null is the one called even if another thread
    // replaces it in between.
    const PresetFileChooser replaced = chooser.load();
    return replaced != nullptr ? replaced(save, folder) : askWithDialog(save, folder);
}

void setPresetFileChooser(PresetFileChooser replacement) {
    chooser.store(replacement);
}
