/*
 * Shows a dialog with one slider for each parameter of a filter that is neither hidden nor
 * read-only, and keeps sliders and filter in step. build() lays out the rows from a query's answer
 * and ends in refresh(), which a timer then repeats to pull values from the filter. A slider move
 * goes the other way, through set(). The flag refreshing_ keeps the two directions apart, and
 * rows_ belongs to the filter in builtFor_ until filter_() returns a different pointer.
 */
#include "gui/parameter_editor.h"

#include <algorithm>
#include <cmath>

#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "app_thread.h"
#include "data_ref.h"

namespace {
// Positions of a slider without steps, and the cap for one with many: a step count of 4 gives the
// range 0 to 4, while 5000 gives 0 to 1000.
constexpr int sliderSteps = 1000;
constexpr int refreshIntervalMs = 400;

QString textOf(tavlo_data_t* data, const char* key) {
    const char* value = tavlo_data_get_string(data, key);
    return QString::fromUtf8(value ? value : "");
}
} // namespace

ParameterEditor::ParameterEditor(std::function<tavlo_source_t*()> filter,
                                 std::function<void(bool)> held, const QString& title,
                                 QWidget* parent)
    : QDialog(parent), filter_(std::move(filter)), held_(std::move(held)) {
    ASSERT_APP_THREAD(AppThread::Main);
    setObjectName("parameterEditor");
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    form_ = new QFormLayout(inner);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    build();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { refresh(); });
    timer->start(refreshIntervalMs);
    resize(460, 360);
}

void ParameterEditor::build() {
    // Removing a form row deletes its widgets, so the pointers in rows_ must be dropped along with
    // it.
    while (form_->rowCount() > 0)
        form_->removeRow(0);
    rows_.clear();
    // Stored even when null: the form then stays empty until refresh() sees filter_() return
    // something else.
    builtFor_ = filter_();
    DataRef answer = DataRef::created();
    if (!builtFor_ || !tavlo_source_query(builtFor_, "vst3_parameters", nullptr, answer.get()))
        return;
    tavlo_data_array_t* list = tavlo_data_get_array(answer.get(), "parameters");
    for (size_t i = 0; list && i < tavlo_data_array_count(list); ++i) {
        DataRef entry(tavlo_data_array_item(list, i));
        tavlo_data_t* e = entry.get();
        if (tavlo_data_get_bool(e, "hidden") || tavlo_data_get_bool(e, "read_only"))
            continue;
        const long long id = tavlo_data_get_int(e, "id");
        Row row;
        row.minimum = tavlo_data_get_double(e, "min");
        row.maximum = tavlo_data_get_double(e, "max");
        const long long steps = tavlo_data_get_int(e, "step_count");
        row.slider = new QSlider(Qt::Horizontal);
        row.slider->setObjectName(QString("parameter%1").arg(id));
        row.slider->setRange(0, steps > 0 ? int(std::min<long long>(steps, sliderSteps))
                                          : sliderSteps);
        row.text = new QLabel(textOf(e, "current_text"));
        row.text->setMinimumWidth(80);
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row.slider, 1);
        layout->addWidget(row.text);
        QString label = textOf(e, "title");
        if (const QString units = textOf(e, "units"); !units.isEmpty())
            label += " (" + units + ")";
        form_->addRow(label, line);
        QSlider* slider = row.slider;
        connect(slider, &QSlider::sliderPressed, this, [this] { held_(true); });
        connect(slider, &QSlider::sliderReleased, this, [this] { held_(false); });
        // Keyboard and wheel moves arrive here too, without the press and release that report a
        // gesture. The id is captured because the local row is gone by then; set() looks it up.
        connect(slider, &QSlider::valueChanged, this, [this, id](int position) {
            if (!refreshing_)
                set(id, position);
        });
        rows_[id] = row;
    }
    if (list)
        tavlo_data_array_release(list);
    // The new sliders still stand at 0. This call moves them to the current values under
    // refreshing_, so that the connected handler writes nothing to the effect.
    refresh();
}

void ParameterEditor::refresh() {
    if (filter_() != builtFor_) {
        build(); // another effect or a filter made anew by undo
        return;
    }
    DataRef answer = DataRef::created();
    if (!builtFor_ || !tavlo_source_query(builtFor_, "vst3_parameters", nullptr, answer.get()))
        return;
    tavlo_data_array_t* list = tavlo_data_get_array(answer.get(), "parameters");
    // setValue() calls the valueChanged handler before it returns. Without this flag a rounded
    // position would be written back: 0.12345 in a range of 0 to 1 becomes position 123, and the
    // effect would be set to 0.123.
    refreshing_ = true;
    for (size_t i = 0; list && i < tavlo_data_array_count(list); ++i) {
        DataRef entry(tavlo_data_array_item(list, i));
        auto found = rows_.find(tavlo_data_get_int(entry.get(), "id"));
        // Hidden and read-only parameters have no row. A slider held down is left alone, or the
        // poll would pull the handle away from the user; set() updates its label meanwhile.
        if (found == rows_.end() || found->second.slider->isSliderDown())
            continue;
        Row& row = found->second;
        const double span = row.maximum - row.minimum;
        const double value = tavlo_data_get_double(entry.get(), "current");
        // With a range of -12 to 12 and 1000 positions, a value of 6 gives 18 / 24 * 1000 = 750.
        // An empty range rests at 0 instead of dividing by zero.
        const int position =
            span > 0 ? int(std::lround((value - row.minimum) / span * row.slider->maximum())) : 0;
        if (row.slider->value() != position)
            row.slider->setValue(position);
        // Updated even if the slider stays put, as a change smaller than one position still alters
        // the text.
        row.text->setText(textOf(entry.get(), "current_text"));
    }
    refreshing_ = false;
    if (list)
        tavlo_data_array_release(list);
}

void ParameterEditor::set(long long id, int position) {
    tavlo_source_t* filter = filter_();
    auto found = rows_.find(id);
    if (!filter || found == rows_.end())
        return;
    const Row& row = found->second;
    // The inverse of the mapping in refresh(): position 750 of 1000 in -12 to 12 gives -12 + 24 *
    // 0.75 = 6.
    const double value = row.minimum + (row.maximum - row.minimum) * double(position) /
                                           double(std::max(1, row.slider->maximum()));
    DataRef arguments = DataRef::created();
    tavlo_data_set_int(arguments.get(), "id", id);
    tavlo_data_set_double(arguments.get(), "value", value);
    DataRef answer = DataRef::created();
    // The label takes the effect's own wording of the value from the answer; if the effect
    // refuses, the old text stays until the next refresh.
    if (tavlo_source_query(filter, "vst3_set_parameter", arguments.get(), answer.get()) &&
        tavlo_data_get_bool(answer.get(), "ok"))
        row.text->setText(textOf(answer.get(), "current_text"));
}
