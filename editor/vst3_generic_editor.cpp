/*
 * Builds one row of title, control and value text per visible parameter, then keeps the rows in
 * step with the controller by polling. User input arrives through the controls' signals, which
 * carry a row index into edit or perform; the controller is asked first, and performEdit goes to
 * the handler only if it accepts. That path and the timer both end in showValue, which skips
 * unchanged values and blocks the control's signals, so showing a value never starts another edit.
 */
#include "editor/vst3_generic_editor.h"

#include "threads/thread_role.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>

#include <public.sdk/source/vst/utility/stringconvert.h>
#include <tavlo/frontend-api.h>

#include <algorithm>
#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// A slider without steps moves in this many.
constexpr int kContinuousSteps = 1000;
// Lists longer than this get a slider.
constexpr int32 kMaxListEntries = 256;
// How often shown values follow the controller (meters, automation, program changes).
constexpr int kRefreshMs = 100;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
} // namespace

VST3GenericEditor::VST3GenericEditor(IEditController* controllerToUse,
                                     IComponentHandler* handlerToUse, const std::string& title)
    : controller(controllerToUse), handler(handlerToUse) {
    ORVANE_CHECK_THREAD(main);
    // A tool window over the host's main window, like the effect's own editor (none when the
    // host runs headless): it neither outlives the main window nor keeps the application
    // running as its last window.
    setParent(static_cast<QWidget*>(tavlo_frontend_get_main_window()),
              Qt::Tool | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(text(title));
    // Names for the host's tests and for accessibility tools: the window, and each control by
    // its parameter id.
    setObjectName(QStringLiteral("vst3GenericEditor"));
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    // Without a controller there are no rows, so the later uses of the controller, which all go
    // through a row, are not reached.
    const int32 count = controller ? controller->getParameterCount() : 0;
    // A negative count is held at 0, since the cast to size_t would turn it into a huge
    // reservation.
    rows.reserve(static_cast<size_t>(std::max<int32>(0, count)));
    for (int32 index = 0; index < count; ++index) {
        ParameterInfo info{};
        // Skipped parameters leave no gap in rows, so a row's index can be lower than its
        // parameter's index.
        if (controller->getParameterInfo(index, info) != kResultOk ||
            (info.flags & ParameterInfo::kIsHidden) != 0)
            continue;
        addRow(form, info);
    }
    if (rows.empty())
        form->addRow(new QLabel(QStringLiteral("This effect has no parameters to show.")));
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of content, and the layout makes the scroll area a child of
    // this window, so Qt deletes the whole tree.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    // The height grows by 36 per row up to a cap: 10 rows give 440, while 16 would give 656 and
    // are held at 640, where the scroll area takes over.
    resize(520, std::min(640, 80 + 36 * std::max(1, rowCount())));

    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);
    // A hidden window does no polling, so its rows can be out of date until the next refresh after
    // it is shown.
    connect(refreshTimer, &QTimer::timeout, this, [this]() {
        if (isVisible())
            refresh();
    });
    refreshTimer->start();
}

// Nothing is released by hand: the controls and the timer are Qt children, and both interfaces are
// borrowed.
VST3GenericEditor::~VST3GenericEditor() = default;

void VST3GenericEditor::addRow(QFormLayout* form, const ParameterInfo& info) {
    Row row;
    row.id = info.id;
    row.units = VST3::StringConvert::convert(info.units, 128);
    row.steps = info.stepCount;
    // The order of the tests matters: a read-only parameter gets no control whatever its steps,
    // and a single step gives a checkbox even with kIsList set. A list of 300 steps exceeds
    // kMaxListEntries and keeps the Row default, a slider.
    if (info.flags & ParameterInfo::kIsReadOnly)
        row.kind = ControlKind::readOnly;
    else if (info.stepCount == 1)
        row.kind = ControlKind::toggle;
    else if ((info.flags & ParameterInfo::kIsList) && info.stepCount > 1 &&
             info.stepCount <= kMaxListEntries)
        row.kind = ControlKind::list;
    // The index this row will have after the push_back below. The signal handlers capture it
    // because the local row is gone by the time they run.
    const size_t at = rows.size();

    auto* line = new QWidget;
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    row.valueText = new QLabel;
    row.valueText->setMinimumWidth(120);
    switch (row.kind) {
    case ControlKind::readOnly:
        break;
    case ControlKind::toggle: {
        auto* box = new QCheckBox;
        connect(box, &QCheckBox::toggled, this, [this, at](bool on) { edit(at, on ? 1.0 : 0.0); });
        row.control = box;
        break;
    }
    case ControlKind::list: {
        auto* list = new QComboBox;
        // N steps make N + 1 entries: with stepCount 4 the values are 0, 0.25, 0.5, 0.75 and 1.
        // valueText needs the id and units already set in row.
        for (int32 step = 0; step <= info.stepCount; ++step)
            list->addItem(text(valueText(row, static_cast<double>(step) / info.stepCount)));
        // The activated signal comes from the user's choice, not from setCurrentIndex. The
        // division is sound because a list has more than one step.
        connect(list, &QComboBox::activated, this,
                [this, at](int index) { edit(at, static_cast<double>(index) / rows[at].steps); });
        row.control = list;
        break;
    }
    case ControlKind::slider: {
        auto* slider = new QSlider(Qt::Horizontal);
        // The slider's handler divides by this local value, not by row.steps, which is 0 for a
        // continuous parameter.
        const int steps = info.stepCount > 0 ? info.stepCount : kContinuousSteps;
        slider->setRange(0, steps);
        slider->setToolTip(info.stepCount > 0 ? QStringLiteral("%1 steps").arg(info.stepCount)
                                              : QStringLiteral("continuous"));
        // A drag is one gesture: begin on press, a perform per move, end on release. Keys and
        // wheel turns are one complete edit each.
        connect(slider, &QSlider::sliderPressed, this, [this, at]() {
            if (handler != nullptr)
                handler->beginEdit(rows[at].id);
        });
        connect(slider, &QSlider::sliderReleased, this, [this, at]() {
            if (handler != nullptr)
                handler->endEdit(rows[at].id);
        });
        // Slider position 250 of 1000 becomes 0.25. While the handle is held, the press has
        // already sent beginEdit, so only perform runs; calling edit here would nest a second
        // gesture inside the drag.
        connect(slider, &QSlider::valueChanged, this, [this, at, slider, steps](int value) {
            const double normalized = static_cast<double>(value) / steps;
            if (slider->isSliderDown())
                perform(at, normalized);
            else
                edit(at, normalized);
        });
        row.control = slider;
        break;
    }
    }
    if (row.control != nullptr) {
        row.control->setObjectName(QStringLiteral("parameter%1").arg(info.id));
        lineLayout->addWidget(row.control, 1);
    }
    lineLayout->addWidget(row.valueText);
    QString title = text(VST3::StringConvert::convert(info.title, 128));
    if (row.kind == ControlKind::slider && info.stepCount > 0)
        title += QStringLiteral(" (%1 steps)").arg(info.stepCount);
    form->addRow(title, line);
    rows.push_back(row);
    // This works on the stored row, not the local copy, so that shown is remembered. Its initial
    // -1 lies outside the normalized range 0 to 1, so the first value is written.
    showValue(rows.back(), controller->getParamNormalized(info.id));
}

void VST3GenericEditor::perform(size_t at, double normalized) {
    Row& row = rows[at];
    // A value the controller refuses ends here, and the handler gets no performEdit for it.
    if (controller->setParamNormalized(row.id, normalized) != kResultOk)
        return;
    if (handler != nullptr)
        handler->performEdit(row.id, normalized);
    // The controller may round the value (steps): show what it took.
    showValue(row, controller->getParamNormalized(row.id));
}

// The begin and end calls sit outside perform, so they stay paired even when perform returns
// early.
void VST3GenericEditor::edit(size_t at, double normalized) {
    if (handler != nullptr)
        handler->beginEdit(rows[at].id);
    perform(at, normalized);
    if (handler != nullptr)
        handler->endEdit(rows[at].id);
}

std::string VST3GenericEditor::valueText(const Row& row, double normalized) const {
    String128 value{};
    std::string shown;
    // If the controller offers no string, the normalized number itself is shown: 0.5 with units
    // "dB" reads "0.500000 dB".
    if (controller->getParamStringByValue(row.id, normalized, value) == kResultOk)
        shown = VST3::StringConvert::convert(value, 128);
    else
        shown = std::to_string(normalized);
    return row.units.empty() ? shown : shown + " " + row.units;
}

void VST3GenericEditor::showValue(Row& row, double normalized) {
    // An exact comparison is enough, as the same stored value is read back each time; it spares
    // the timer from formatting unchanged rows every 100 ms.
    if (row.shown == normalized)
        return;
    row.shown = normalized;
    row.valueText->setText(text(valueText(row, normalized)));
    if (row.control == nullptr)
        return;
    // Showing a value is no edit: the controls' signals stay quiet meanwhile.
    const QSignalBlocker quiet(row.control);
    if (auto* slider = qobject_cast<QSlider*>(row.control)) {
        // A held handle is left where the mouse has it, while the text above still follows the
        // value. Rounding matters: 0.29 * 100 is slightly below 29 in floating point, and
        // truncation would give 28.
        if (!slider->isSliderDown())
            slider->setValue(static_cast<int>(std::lround(normalized * slider->maximum())));
    } else if (auto* list = qobject_cast<QComboBox*>(row.control)) {
        // The inverse of the entry values: 0.75 with 4 steps selects index 3.
        list->setCurrentIndex(static_cast<int>(std::lround(normalized * row.steps)));
    } else if (auto* box = qobject_cast<QCheckBox*>(row.control)) {
        box->setChecked(normalized >= 0.5);
    }
}

void VST3GenericEditor::refresh() {
    ORVANE_CHECK_THREAD(main);
    for (Row& row : rows)
        showValue(row, controller->getParamNormalized(row.id));
}
