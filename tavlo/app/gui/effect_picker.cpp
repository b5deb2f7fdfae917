/*
 * Lets the user search, group and pick from a fixed set of effects. The constructor takes the
 * choices and wires the widgets; each change of search text or grouping makes fill() rebuild the
 * whole tree from choices_. Rows carry an index into choices_, because sorting and grouping make
 * their place in the tree meaningless. Double-click, Enter and the Add button all end in pick(),
 * which turns the row back into a choice, closes the dialog and calls the handler.
 */
#include "gui/effect_picker.h"

#include <map>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int choiceRole = Qt::UserRole + 1; // index into choices_, -1 on group rows

// The dash also serves as a group title, so effects without a vendor or category share one group.
QString orDash(const std::string& text) {
    return text.empty() ? QString::fromUtf8("\u2014") : QString::fromStdString(text);
}
} // namespace

EffectPicker::EffectPicker(std::vector<EffectChoice> choices, const QString& layoutName,
                           QWidget* parent)
    : QDialog(parent), choices_(std::move(choices)) {
    setObjectName("effectPicker");
    setWindowTitle("Add VST3 effect");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setObjectName("effectSearch");
    search_->setPlaceholderText("Search name, vendor, category");
    search_->setClearButtonEnabled(true);
    grouping_ = new QComboBox;
    grouping_->setObjectName("effectGrouping");
    // The order must follow the Grouping enum, since fill() casts the index: 1, "By vendor",
    // becomes Grouping::Vendor.
    grouping_->addItems({"No groups", "By vendor", "By category"});
    top->addWidget(search_, 1);
    top->addWidget(grouping_);
    layout->addLayout(top);

    list_ = new QTreeWidget;
    list_->setObjectName("effectList");
    list_->setColumnCount(4);
    list_->setHeaderLabels({"Effect", "Vendor", "Category", "On " + layoutName});
    list_->setSortingEnabled(true);
    list_->sortByColumn(0, Qt::AscendingOrder);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list_, 1);
    if (choices_.empty())
        layout->addWidget(new QLabel("No effects: the plug-in scan is not over or found none."));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* add = buttons->addButton("Add", QDialogButtonBox::AcceptRole);
    add->setObjectName("effectAdd");
    layout->addWidget(buttons);

    // Connected only now: addItems() above already moved the combo box to index 0, and a fill() at
    // that point would have used list_ before it was made.
    connect(search_, &QLineEdit::textChanged, this, [this] { fill(); });
    connect(grouping_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { fill(); });
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { pick(item); });
    // Enter takes the current row, or the first pickable one when there is none. On a group row it
    // does nothing, as pick() turns that down.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        QTreeWidgetItem* item = list_->currentItem();
        pick(item && !item->isHidden() ? item : firstShown());
    });
    connect(add, &QPushButton::clicked, this, [this] { pick(list_->currentItem()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    add->setAutoDefault(false);
    add->setDefault(false);
    fill();
    resize(760, 420);
    search_->setFocus();
}

void EffectPicker::fill() {
    const auto grouping = Grouping(grouping_->currentIndex());
    const std::string filter = search_->text().toStdString();
    list_->clear();
    list_->setRootIsDecorated(grouping != Grouping::None);
    std::map<QString, QTreeWidgetItem*> groups;
    for (size_t i = 0; i < choices_.size(); ++i) {
        const EffectChoice& choice = choices_[i];
        if (!choiceMatches(choice, filter))
            continue;
        QTreeWidgetItem* parent = nullptr;
        if (grouping != Grouping::None) {
            QString group = orDash(grouping == Grouping::Vendor ? choice.vendor : choice.category);
            // A reference into the map: it is null the first time a title comes up, and assigning
            // to it below stores the new group row for later choices.
            QTreeWidgetItem*& item = groups[group];
            if (!item) {
                item = new QTreeWidgetItem(list_, {group});
                // The -1 has to be set: a row without this data would read as 0, which is the
                // index of the first choice.
                item->setData(0, choiceRole, -1);
                item->setFlags(Qt::ItemIsEnabled);
                item->setExpanded(true);
            }
            parent = item;
        }
        QStringList columns{
            QString::fromStdString(choice.name), orDash(choice.vendor), orDash(choice.category),
            choice.runs.empty() ? QString("not probed") : QString::fromStdString(choice.runs)};
        auto* item =
            parent ? new QTreeWidgetItem(parent, columns) : new QTreeWidgetItem(list_, columns);
        item->setData(0, choiceRole, int(i));
        item->setToolTip(3, columns[3]);
        // A refused effect stays in the list with its reason, but disabled, so firstShown() passes
        // over it and pick() rejects it.
        if (choice.refused)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    for (auto& [name, group] : groups)
        group->setExpanded(true);
    if (QTreeWidgetItem* first = firstShown())
        list_->setCurrentItem(first);
}

QTreeWidgetItem* EffectPicker::firstShown() const {
    // The iterator goes down the tree in display order, into each group's children, so "first"
    // follows the current sorting and grouping.
    for (QTreeWidgetItemIterator it(list_); *it; ++it)
        if ((*it)->data(0, choiceRole).toInt() >= 0 && ((*it)->flags() & Qt::ItemIsEnabled))
            return *it;
    return nullptr;
}

QStringList EffectPicker::shownNames() const {
    QStringList names;
    // Refused effects are included here, unlike in firstShown(); only group rows are left out.
    for (QTreeWidgetItemIterator it(list_); *it; ++it)
        if ((*it)->data(0, choiceRole).toInt() >= 0)
            names << (*it)->text(0);
    return names;
}

void EffectPicker::pick(QTreeWidgetItem* item) {
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    const int index = item->data(0, choiceRole).toInt();
    if (index < 0 || index >= int(choices_.size()))
        return;
    // A copy, so the handler's argument does not depend on choices_ once accept() has closed the
    // dialog.
    const EffectChoice choice = choices_[size_t(index)];
    accept();
    if (onPicked_)
        onPicked_(choice);
}
