#pragma once
// The generic editor: a slider per parameter of a filter's effect, read and set through the
// filter's "vst3_parameters" and "vst3_set_parameter" queries, for effects without an editor
// of their own or when one wants plain numbers. The window's parameter watch turns its edits
// into undo steps like those of the effect's own editor; a slider held down is one gesture.
// Main thread only.
#include <functional>
#include <map>

#include <QDialog>

#include <tavlo/source.h>

class QFormLayout;
class QLabel;
class QSlider;
class QTimer;

class ParameterEditor : public QDialog {
  public:
    // filter() gives the filter as it is now (undo may have replaced it); held(true) when a
    // gesture begins, held(false) when it ends.
    ParameterEditor(std::function<tavlo_source_t*()> filter, std::function<void(bool)> held,
                    const QString& title, QWidget* parent);

  private:
    struct Row {
        QSlider* slider = nullptr;
        QLabel* text = nullptr;
        double minimum = 0.0, maximum = 1.0;
    };
    void build();   // the rows for the effect's parameters
    void refresh(); // the sliders follow the effect (undo, its own editor)
    void set(long long id, int position);

    std::function<tavlo_source_t*()> filter_;
    std::function<void(bool)> held_;
    QFormLayout* form_ = nullptr;
    std::map<long long, Row> rows_;
    tavlo_source_t* builtFor_ = nullptr;
    bool refreshing_ = false;
};
