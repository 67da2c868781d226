/*
 * Copies presenter states onto Qt widgets and builds the small widgets that pages share. The draw
 * functions for combos, texts, lists and tabs block the widget's signals while they work, so
 * drawing does not come back as user input. Contents are compared before they are replaced, which
 * spares carets and lists from needless resets. labelled and shown_part belong together: the
 * second recognises the box that the first builds.
 */
#include "gui/control_drawing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace velmora {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QStringList to_list(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& item : items) list << qs(item);
    return list;
}

void set_combo_items(QComboBox* box, const std::vector<std::string>& items) {
    const QStringList texts = to_list(items);
    bool same = box->count() == texts.size();
    for (int i = 0; same && i < box->count(); ++i) same = box->itemText(i) == texts[i];
    if (!same) {
        box->clear();
        box->addItems(texts);
    }
}

QWidget* labelled(const QString& caption, QWidget* control, int label_width) {
    auto* box = new QWidget;
    // The layout makes the control a child of the box, which itself has no parent until the caller
    // places it.
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, box);
    label->setFixedWidth(label_width);
    // shown_part finds the caption box by this buddy link and by the label being the first layout
    // item; changing either would leave the caption visible beside a hidden control.
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addWidget(control, 1);
    // A control of limited width keeps to the left of its caption box.
    if (control->maximumWidth() < QWIDGETSIZE_MAX) layout->addStretch(1);
    return box;
}

QWidget* shown_part(QWidget* control) {
    QWidget* parent = control->parentWidget();
    if (parent && parent->layout() && parent->layout()->count() >= 2) {
        if (auto* label = qobject_cast<QLabel*>(parent->layout()->itemAt(0)->widget())) {
            if (label->buddy() == control) return parent;
        }
    }
    // A control without such a box is shown and hidden by itself.
    return control;
}

QComboBox* combo(const char* name, int min_length) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(min_length);
    return box;
}

QPushButton* button(const char* name) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    return b;
}

void draw_combo(QComboBox* box, const ComboState& state) {
    QSignalBlocker block(box);
    shown_part(box)->setVisible(state.visible);
    box->setEnabled(state.enabled);
    set_combo_items(box, state.items());
    // The items must be in place before the index is set. An index beyond them becomes -1, which
    // selects nothing.
    box->setCurrentIndex(state.item_index() < box->count() ? state.item_index() : -1);
}

void draw_button(QAbstractButton* b, const ControlState& state) {
    b->setVisible(state.visible);
    b->setEnabled(state.enabled);
    // An empty caption leaves the button's present text alone.
    if (!state.caption.empty()) b->setText(qs(state.caption));
}

void draw_text(QLineEdit* edit, const TextBoxState& state) {
    QSignalBlocker block(edit);
    shown_part(edit)->setVisible(state.visible);
    edit->setEnabled(state.enabled);
    edit->setReadOnly(state.read_only);
    // setText moves the caret to the end, so equal text is not set again and the caret stays put.
    if (edit->text() != qs(state.text)) edit->setText(qs(state.text));
}

void draw_list(QListWidget* list, const ListState& state) {
    QSignalBlocker block(list);
    list->setVisible(state.visible);
    list->setEnabled(state.enabled);
    // The mode is set before the rows are selected, since single selection would keep only one of
    // them.
    list->setSelectionMode(state.multi_select ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
    QStringList lines = to_list(state.lines());
    bool same = list->count() == lines.size();
    for (int i = 0; same && i < list->count(); ++i) same = list->item(i)->text() == lines[i];
    if (!same) {
        list->clear();
        list->addItems(lines);
    }
    // The selection is applied even when the lines were kept; rows beyond the state's flags are
    // deselected.
    for (int i = 0; i < list->count(); ++i) {
        list->item(i)->setSelected(static_cast<size_t>(i) < state.selected().size() &&
                                   state.selected()[static_cast<size_t>(i)]);
    }
}

void draw_page_control(QTabWidget* tabs, const PageControlState& state) {
    QSignalBlocker block(tabs);
    // Tabs and pages are matched by position, and surplus ones on either side are ignored.
    for (int i = 0; i < tabs->count() && i < static_cast<int>(state.pages.size()); ++i) {
        tabs->setTabText(i, qs(state.pages[static_cast<size_t>(i)].caption));
        tabs->setTabVisible(i, state.pages[static_cast<size_t>(i)].visible);
    }
    // An active page outside the tabs leaves the current one open.
    if (state.active >= 0 && state.active < tabs->count()) tabs->setCurrentIndex(state.active);
}

std::vector<int> selected_rows(const QListWidget* list) {
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) rows.push_back(i);
    }
    return rows;
}

}  // namespace velmora
