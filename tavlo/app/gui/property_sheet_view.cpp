/*
 * Turns a host property sheet into a column of Qt widgets and turns the user's edits back into
 * settings. showSheet() takes a sheet from the filter, applies the settings to it and calls
 * draw(), which asks widgetFor() for one widget per visible property. The widgets' signal handlers
 * keep raw property pointers into sheet_, so they are of use only while that sheet lives. An edit
 * goes through changed() and a button press through clicked(); when the module's callback returns
 * true, both ask redrawLater() for new widgets, since the widget that sent the signal must outlive
 * its own handler.
 */
#include "gui/property_sheet_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cstring>

#include "app_thread.h"
#include "vst3_filter_keys.h"

namespace {
// The empty style leaves the label in its default look; it serves normal texts and also a type
// value the switch does not name.
const char* infoStyle(tavlo_text_info_type type) {
    switch (type) {
    case TAVLO_TEXT_INFO_WARNING:
        return "color: #a35c00;";
    case TAVLO_TEXT_INFO_ERROR:
        return "color: #c0261d; font-weight: bold;";
    case TAVLO_TEXT_INFO_NORMAL:
        break;
    }
    return "";
}

// A null string becomes an empty one, so names and descriptions can be passed on unchecked.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8 ? utf8 : "");
}

// The index of the list item whose value is the setting's value, -1 when none is.
int currentItem(tavlo_property_t* list, tavlo_data_t* settings) {
    // Items are compared as text and the first match wins. For an int list the stored number is
    // written out in decimal first: 48000 matches the item "48000", but not "048000".
    const char* name = tavlo_property_name(list);
    const size_t count = tavlo_property_list_item_count(list);
    for (size_t i = 0; i < count; ++i) {
        const char* value = tavlo_property_list_item_string(list, i);
        switch (tavlo_property_list_format(list)) {
        case TAVLO_COMBO_FORMAT_INT:
            if (std::to_string(tavlo_data_get_int(settings, name)) == value)
                return int(i);
            break;
        default:
            if (std::strcmp(tavlo_data_get_string(settings, name), value) == 0)
                return int(i);
            break;
        }
    }
    return -1;
}
} // namespace

// The stretch at the end takes up the spare height; draw() inserts the form above it, which keeps
// a short sheet at the top.
PropertySheetView::PropertySheetView(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addStretch(1);
}

PropertySheetView::~PropertySheetView() {
    if (sheet_)
        tavlo_properties_destroy(sheet_);
}

void PropertySheetView::showSheet(tavlo_source_t* filter, DataRef settings) {
    ASSERT_APP_THREAD(AppThread::Main);
    // Drops the old sheet before filter_ and settings_ get their new values, because clear()
    // resets both.
    clear();
    filter_ = filter;
    // Null settings are replaced by an empty object, so that widgetFor() and changed() have one to
    // read and write.
    settings_ = settings ? std::move(settings) : DataRef::created();
    sheet_ = tavlo_source_properties(filter);
    if (sheet_)
        tavlo_properties_apply_settings(sheet_, settings_.get());
    draw();
}

void PropertySheetView::clear() {
    ASSERT_APP_THREAD(AppThread::Main);
    // The form goes before the sheet, as its handlers point into the sheet's properties. Hiding
    // takes it off the screen at once, while the deletion waits for the event loop.
    if (form_) {
        form_->hide();
        form_->deleteLater(); // a widget of it may be the sender of the signal we are in
        form_ = nullptr;
    }
    if (sheet_)
        tavlo_properties_destroy(sheet_);
    sheet_ = nullptr;
    filter_ = nullptr;
    settings_.reset();
}

bool PropertySheetView::pressButton(const std::string& name) {
    tavlo_property_t* button = tavlo_properties_get(sheet_, name.c_str());
    if (!button || tavlo_property_get_type(button) != TAVLO_PROPERTY_BUTTON ||
        !tavlo_property_visible(button) || !tavlo_property_enabled(button))
        return false;
    // Takes the same path as a mouse click, so a true result from the button's callback redraws
    // here too.
    clicked(button);
    return true;
}

void PropertySheetView::redrawLater() {
    // Several requests before the timer fires end in one draw().
    if (redrawQueued_)
        return;
    redrawQueued_ = true;
    // A zero timer runs once control is back in the event loop, after the sending widget's signal
    // has returned. With this as its context object, the call is dropped if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Reset before draw(), so that a redraw asked for by the drawn handler is queued and not
        // lost.
        redrawQueued_ = false;
        draw();
    });
}

void PropertySheetView::draw() {
    if (form_) {
        form_->hide();
        form_->deleteLater();
        form_ = nullptr;
    }
    if (!sheet_) {
        // The handler is told of an empty view as well, for instance when clear() ran between
        // redrawLater() and its timer.
        if (onDrawn_)
            onDrawn_();
        return;
    }
    form_ = new QWidget(this);
    auto* form = new QFormLayout(form_);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (tavlo_property_t* p = tavlo_properties_first(sheet_); p;) {
        if (tavlo_property_visible(p)) {
            QString label;
            QWidget* widget = widgetFor(p, label);
            widget->setObjectName(text(tavlo_property_name(p)));
            widget->setEnabled(tavlo_property_enabled(p));
            // Buttons, check boxes and info texts show their description themselves and leave the
            // label empty; they take the whole row.
            if (label.isEmpty())
                form->addRow(widget);
            else
                form->addRow(label, widget);
        }
        // Steps p to the next property. Hidden ones get no widget but still have to be stepped
        // over.
        if (!tavlo_property_next(&p))
            break;
    }
    layout_->insertWidget(0, form_);
    if (onDrawn_)
        onDrawn_();
}

QWidget* PropertySheetView::widgetFor(tavlo_property_t* p, QString& label) {
    const QString description = text(tavlo_property_description(p));
    const char* name = tavlo_property_name(p);
    tavlo_data_t* settings = settings_.get();
    switch (tavlo_property_get_type(p)) {
    case TAVLO_PROPERTY_LIST: {
        label = description;
        auto* combo = new QComboBox;
        combo->setEditable(tavlo_property_list_type(p) == TAVLO_COMBO_TYPE_EDITABLE);
        const size_t count = tavlo_property_list_item_count(p);
        for (size_t i = 0; i < count; ++i)
            combo->addItem(text(tavlo_property_list_item_name(p, i)),
                           text(tavlo_property_list_item_string(p, i)));
        int current = currentItem(p, settings);
        // An unset choice is the list's first item (its "none" or "select" entry), not a
        // blank field.
        const char* stored = tavlo_data_get_string(settings, name);
        // A stored value that matches no item is not unset: with the items "a" and "b", a stored
        // "c" keeps index -1 and shows no selection, while a missing key shows "a". Showing the
        // first item writes nothing to the settings.
        const bool unset =
            !tavlo_data_has_user_value(settings, name) ||
            (tavlo_property_list_format(p) == TAVLO_COMBO_FORMAT_STRING && (!stored || !*stored));
        if (current < 0 && count > 0 && unset)
            current = 0;
        combo->setCurrentIndex(current);
        // activated comes only from a choice by the user, unlike currentIndexChanged, which
        // setCurrentIndex() would also set off.
        QObject::connect(
            combo, QOverload<int>::of(&QComboBox::activated), this, [this, p, combo](int index) {
                // The item's data holds the value as text whatever the list's format; it is turned
                // back into a number just before it is stored.
                const std::string value = combo->itemData(index).toString().toStdString();
                const enum tavlo_combo_format format = tavlo_property_list_format(p);
                changed(p, [p, value, format](tavlo_data_t* data) {
                    const char* key = tavlo_property_name(p);
                    if (format == TAVLO_COMBO_FORMAT_INT)
                        tavlo_data_set_int(data, key, std::atoll(value.c_str()));
                    else if (format == TAVLO_COMBO_FORMAT_FLOAT)
                        tavlo_data_set_double(data, key, std::atof(value.c_str()));
                    else
                        tavlo_data_set_string(data, key, value.c_str());
                });
            });
        return combo;
    }
    case TAVLO_PROPERTY_BUTTON: {
        auto* button = new QPushButton(description);
        QObject::connect(button, &QPushButton::clicked, this, [this, p] { clicked(p); });
        return button;
    }
    case TAVLO_PROPERTY_TEXT: {
        if (tavlo_property_text_type(p) == TAVLO_TEXT_INFO) {
            auto* info = new QLabel(description);
            info->setWordWrap(true);
            // The module marks its "scan under way" line as an error; it is the normal state
            // of the first seconds and is drawn as plain text.
            const bool scanning = std::strcmp(name, vst3_filter_keys::kScanning) == 0;
            info->setStyleSheet(scanning ? "font-style: italic;"
                                         : infoStyle(tavlo_property_text_info_type(p)));
            // Keeps the type the module gave, even for the scanning line, whose style no longer
            // shows it.
            info->setProperty("infoType", int(tavlo_property_text_info_type(p)));
            return info;
        }
        label = description;
        auto* line = new QLineEdit(text(tavlo_data_get_string(settings, name)));
        if (tavlo_property_text_type(p) == TAVLO_TEXT_PASSWORD)
            line->setEchoMode(QLineEdit::Password);
        // editingFinished comes on Return or when the field loses focus, so the modified callback
        // does not run on each keystroke.
        QObject::connect(line, &QLineEdit::editingFinished, this, [this, p, line] {
            const std::string value = line->text().toStdString();
            changed(p, [p, value](tavlo_data_t* data) {
                tavlo_data_set_string(data, tavlo_property_name(p), value.c_str());
            });
        });
        return line;
    }
    case TAVLO_PROPERTY_PATH: {
        label = description;
        auto* line = new QLineEdit(text(tavlo_data_get_string(settings, name)));
        QObject::connect(line, &QLineEdit::editingFinished, this, [this, p, line] {
            const std::string value = line->text().toStdString();
            changed(p, [p, value](tavlo_data_t* data) {
                tavlo_data_set_string(data, tavlo_property_name(p), value.c_str());
            });
        });
        return line;
    }
    case TAVLO_PROPERTY_BOOL: {
        auto* box = new QCheckBox(description);
        box->setChecked(tavlo_data_get_bool(settings, name));
        // Connected after setChecked(), which emits toggled too; the other way round, drawing a
        // ticked box would count as an edit.
        QObject::connect(box, &QCheckBox::toggled, this, [this, p](bool on) {
            changed(p, [p, on](tavlo_data_t* data) {
                tavlo_data_set_bool(data, tavlo_property_name(p), on);
            });
        });
        return box;
    }
    case TAVLO_PROPERTY_INT: {
        label = description;
        auto* spin = new QSpinBox;
        // Without this the box would keep Qt's default range of 0 to 99 and clamp the setting: 250
        // would show as 99.
        spin->setRange(INT_MIN, INT_MAX);
        spin->setValue(int(tavlo_data_get_int(settings, name)));
        QObject::connect(spin, &QSpinBox::editingFinished, this, [this, p, spin] {
            const long long value = spin->value();
            changed(p, [p, value](tavlo_data_t* data) {
                tavlo_data_set_int(data, tavlo_property_name(p), value);
            });
        });
        return spin;
    }
    case TAVLO_PROPERTY_FLOAT: {
        label = description;
        auto* spin = new QDoubleSpinBox;
        spin->setRange(-1e9, 1e9);
        // Must come before setValue(), which rounds to the decimals in force: 0.125 stays as it is
        // with three, but would lose its last digit with Qt's default of two.
        spin->setDecimals(3);
        spin->setValue(tavlo_data_get_double(settings, name));
        QObject::connect(spin, &QDoubleSpinBox::editingFinished, this, [this, p, spin] {
            const double value = spin->value();
            changed(p, [p, value](tavlo_data_t* data) {
                tavlo_data_set_double(data, tavlo_property_name(p), value);
            });
        });
        return spin;
    }
    case TAVLO_PROPERTY_COLOR:
    case TAVLO_PROPERTY_INVALID:
        break;
    }
    // Colors, and types the switch does not name, show their description only and cannot be
    // edited.
    return new QLabel(description);
}

void PropertySheetView::changed(tavlo_property_t* p,
                                const std::function<void(tavlo_data_t*)>& set) {
    ASSERT_APP_THREAD(AppThread::Main);
    set(settings_.get());
    // The same setter runs a second time on an empty object, so the handler receives just the
    // edited key while settings_ holds the full set for the modified callback.
    DataRef changes = DataRef::created();
    set(changes.get());
    // Read before the modified callback runs, so the change is reported for the filter it was made
    // on.
    tavlo_source_t* filter = filter_;
    // The modified callback may change the sheet; redraw from it when it says so.
    if (tavlo_property_modified(p, settings_.get()))
        redrawLater();
    if (onChange_)
        onChange_(filter, std::move(changes));
}

void PropertySheetView::clicked(tavlo_property_t* p) {
    ASSERT_APP_THREAD(AppThread::Main);
    // The callback gets the filter's own instance data. The redraw is put off because the pressed
    // button may be the sender.
    if (tavlo_property_button_clicked(p, tavlo_source_get_data(filter_)))
        redrawLater();
}
