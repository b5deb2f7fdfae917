#pragma once
// A window of controls for an effect's parameters, for effects without an editor of their own
// (and on request for the others): one row per visible parameter with its title and a control
// that fits it (a slider with the value in its units and its step count, a list for list
// parameters, a toggle for two-step ones); read-only parameters (meters) are shown and kept
// current. Edits take the effect's own editor's path: the controller takes the value and the
// component handler gets beginEdit / performEdit / endEdit, so they reach the processor and
// the saved state. Closing the window hides it.
//
// Main thread only (the controller's thread): construction, events, the refresh timer.
#include <QWidget>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <string>
#include <vector>

class QFormLayout;
class QLabel;
class QTimer;

class VST3GenericEditor : public QWidget {
  public:
    // Main thread. Both interfaces are borrowed and must outlive the window (the hosted
    // effect owns it and deletes it first).
    VST3GenericEditor(Steinberg::Vst::IEditController* controller,
                      Steinberg::Vst::IComponentHandler* handler, const std::string& title);
    ~VST3GenericEditor() override;

    VST3GenericEditor(const VST3GenericEditor&) = delete;
    VST3GenericEditor& operator=(const VST3GenericEditor&) = delete;

    // Main thread. Brings every row up to the controller's current values; the refresh timer
    // runs it while the window is shown.
    void refresh();
    // Main thread: the rows, in controller order, for tests and the refresh.
    int rowCount() const { return static_cast<int>(rows.size()); }

  private:
    // What kind of control a row has.
    enum class ControlKind : uint8_t {
        slider,   // continuous or many-step value
        list,     // kIsList: one entry per step
        toggle,   // two steps
        readOnly, // shown, not edited
    };
    struct Row {
        Steinberg::Vst::ParamID id = 0;
        ControlKind kind = ControlKind::slider;
        int32_t steps = 0; // the slider's or list's highest index
        std::string units;
        QWidget* control = nullptr;
        QLabel* valueText = nullptr;
        double shown = -1.0; // the normalized value the row shows
    };

    void addRow(QFormLayout* form, const Steinberg::Vst::ParameterInfo& info);
    // One edit the way an effect's own editor makes it; within a drag, begin and end come from
    // the slider's press and release.
    void perform(size_t row, double normalized);
    void edit(size_t row, double normalized);
    void showValue(Row& row, double normalized);
    std::string valueText(const Row& row, double normalized) const;

    Steinberg::Vst::IEditController* controller;
    Steinberg::Vst::IComponentHandler* handler;
    std::vector<Row> rows;
    QTimer* refreshTimer = nullptr;
};
