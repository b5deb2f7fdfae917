#pragma once
// Draws a filter's property sheet from the host's property model, generically: whatever
// properties the module put on the sheet (lists, buttons, info texts and the other kinds),
// with their visibility, enabled states and info types. Main thread only.
//
// The view keeps its own copy of the filter's settings. A change the user makes goes into that
// copy, runs the property's modified callback (a true result redraws the sheet from the same
// properties), and is handed to onChange so that the window applies it through the host's
// update on the settings thread. A button press runs the button's callback; true redraws.
// Building a new sheet (showSheet) is the window's business: it does so when the module asks
// (tavlo_source_update_properties) and after each update.
#include <functional>
#include <string>

#include <QWidget>

#include <tavlo/properties.h>
#include <tavlo/source.h>

#include "data_ref.h"

class QVBoxLayout;

class PropertySheetView : public QWidget {
  public:
    // Main thread: the setting key and value that changed, as a settings object of one key.
    using ChangeHandler = std::function<void(tavlo_source_t* filter, DataRef changes)>;

    explicit PropertySheetView(QWidget* parent = nullptr);
    ~PropertySheetView() override;

    // Main thread: builds a new sheet for filter (tavlo_source_properties), applies settings
    // (the modified callbacks run) and draws it. The caller keeps filter alive until clear()
    // or the next showSheet: the view holds no reference, so that the last release of a
    // filter never happens on this thread.
    void showSheet(tavlo_source_t* filter, DataRef settings);
    // Main thread: drops the sheet and its widgets.
    void clear();
    tavlo_source_t* filter() const { return filter_; }
    tavlo_properties_t* sheet() const { return sheet_; }
    // Main thread: presses the named button as a click would; false when it is not shown.
    bool pressButton(const std::string& name);

    void setChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }
    // Main thread: runs after every draw (the window reads the scan state from the sheet).
    void setDrawnHandler(std::function<void()> handler) { onDrawn_ = std::move(handler); }

  private:
    void draw();        // rebuilds the widgets from sheet_
    void redrawLater(); // from within a widget's own signal
    QWidget* widgetFor(tavlo_property_t* property, QString& label);
    void changed(tavlo_property_t* property, const std::function<void(tavlo_data_t*)>& set);
    void clicked(tavlo_property_t* property);

    tavlo_source_t* filter_ = nullptr;
    tavlo_properties_t* sheet_ = nullptr;
    DataRef settings_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* form_ = nullptr; // the drawn sheet, replaced on every draw
    bool redrawQueued_ = false;
    ChangeHandler onChange_;
    std::function<void()> onDrawn_;
};
