#pragma once
// The dialog behind "Add VST3...": a search field that filters the effects as one types (name,
// vendor, category), the effects in a sortable list that can be grouped by vendor or category,
// each with how it runs on the source's layout. Double-click, Enter or "Add" picks one;
// chosen() then tells which. It shows what it was given and loads nothing. Main thread only.
#include <functional>
#include <vector>

#include <QDialog>

#include "gui/effect_choices.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class EffectPicker : public QDialog {
  public:
    EffectPicker(std::vector<EffectChoice> choices, const QString& layoutName, QWidget* parent);

    // Runs with the picked effect when the user picks one.
    void setPickedHandler(std::function<void(const EffectChoice&)> handler) {
        onPicked_ = std::move(handler);
    }
    // The effects shown under the current search, in their order; for tests.
    QStringList shownNames() const;

  private:
    enum class Grouping { None, Vendor, Category };
    void fill();
    void pick(QTreeWidgetItem* item);
    QTreeWidgetItem* firstShown() const;

    std::vector<EffectChoice> choices_;
    QLineEdit* search_ = nullptr;
    QComboBox* grouping_ = nullptr;
    QTreeWidget* list_ = nullptr;
    std::function<void(const EffectChoice&)> onPicked_;
};
