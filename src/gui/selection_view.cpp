/*
 * Builds the page on which the user composes selection criteria, and draws it from
 * form_->selection. Each connected signal passes its change to act under change_selection, with a
 * lambda that calls a method of form_->selection; the widgets hold no rules of their own.
 * draw_selection copies the resulting state back, including captions and which controls are
 * visible. It relies on the widgets and radio button ids that build_selection_page creates, so the
 * build comes first.
 */
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/control_drawing.h"
#include "gui/main_window.h"

namespace velmora {

// Lays out three columns (the criterion, the list of criteria, the scope) and then connects them.
// The page is returned without a parent for the caller to place.
QWidget* MainWindow::build_selection_page() {
    auto* page = new QWidget;
    selvariable_ = combo("selvariable");
    operator_ = combo("operator_");
    selvalue_ = combo("selvalue");
    addBut_ = button("addBut");
    auto* criterion = new QVBoxLayout;
    criterion->addWidget(labelled("variable:", selvariable_, 70));
    criterion->addWidget(labelled("operator:", operator_, 70));
    criterion->addWidget(labelled("value:", selvalue_, 70));
    criterion->addWidget(addBut_, 0, Qt::AlignRight);
    criterion->addStretch(1);

    selstrings_ = new QListWidget;
    selstrings_->setObjectName("selstrings");
    removebut_ = button("removebut");
    clearBut_ = button("clearBut");
    auto* list_buttons = new QHBoxLayout;
    list_buttons->addWidget(removebut_);
    list_buttons->addWidget(clearBut_);
    list_buttons->addStretch(1);
    auto* criteria = new QVBoxLayout;
    criteria->addWidget(new QLabel("selection criteria:"));
    criteria->addWidget(selstrings_, 1);
    criteria->addLayout(list_buttons);

    applytoall_box_ = new QGroupBox;
    applytoall_box_->setObjectName("applytoall");
    applytoall_ = new QButtonGroup(this);
    auto* radio_layout = new QVBoxLayout(applytoall_box_);
    // The number of radio buttons is fixed here from the items present at build time; their texts
    // are filled in by draw_selection. The id of each is its item index, which choose_applytoall
    // receives.
    for (int i = 0; i < static_cast<int>(form_->selection.applytoall.items.size()); ++i) {
        auto* radio = new QRadioButton(applytoall_box_);
        applytoall_->addButton(radio, i);
        radio_layout->addWidget(radio);
    }
    showalltabsButton_ = button("showalltabsButton");
    auto* right = new QVBoxLayout;
    right->addWidget(applytoall_box_);
    right->addStretch(1);
    right->addWidget(showalltabsButton_, 0, Qt::AlignRight);

    auto* layout = new QHBoxLayout(page);
    // Spare width is shared 3 to 3 to 2: of 800 pixels the columns get about 300, 300 and 200.
    layout->addLayout(criterion, 3);
    layout->addSpacing(12);
    layout->addLayout(criteria, 3);
    layout->addSpacing(12);
    layout->addLayout(right, 2);

    // The activated signal reports choices by the user, not indexes set while drawing, so a redraw
    // does not run selvariableChange again.
    connect(selvariable_, &QComboBox::activated, this, [this](int i) {
        act(change_selection, [this, i] { form_->selection.selvariableChange(i); });
    });
    connect(operator_, &QComboBox::activated, this, [this](int i) {
        act(change_selection, [this, i] { form_->selection.choose_operator(i); });
    });
    connect(selvalue_, &QComboBox::activated, this, [this](int i) {
        act(change_selection, [this, i] { form_->selection.choose_selvalue(i); });
    });
    connect(selstrings_, &QListWidget::itemSelectionChanged, this, [this] {
        std::vector<int> rows = selected_rows(selstrings_);
        // An empty selection is passed on as -1; otherwise the first selected row counts.
        int row = rows.empty() ? -1 : rows.front();
        act(change_selection, [this, row] { form_->selection.select_criterion(row); });
    });
    connect(addBut_, &QPushButton::clicked, this,
            [this] { act(change_selection, [this] { form_->selection.addButClick(); }); });
    connect(removebut_, &QPushButton::clicked, this,
            [this] { act(change_selection, [this] { form_->selection.removebutClick(); }); });
    connect(clearBut_, &QPushButton::clicked, this,
            [this] { act(change_selection, [this] { form_->selection.clearButClick(); }); });
    connect(applytoall_, &QButtonGroup::idClicked, this, [this](int id) {
        act(change_selection, [this, id] { form_->selection.choose_applytoall(id); });
    });
    connect(showalltabsButton_, &QPushButton::clicked, this, [this] {
        act(change_selection, [this] { form_->selection.showalltabsButtonClick(); });
    });
    return page;
}

// Copies the selection state to the widgets without changing it.
void MainWindow::draw_selection() {
    const SelectionPage& s = form_->selection;
    draw_combo(selvariable_, s.selvariable);
    draw_combo(operator_, s.operator_);
    draw_combo(selvalue_, s.selvalue);
    draw_list(selstrings_, s.selstrings);
    draw_button(addBut_, s.addBut);
    draw_button(removebut_, s.removebut);
    draw_button(clearBut_, s.clearBut);
    applytoall_box_->setTitle(qs(s.applytoall.caption));
    applytoall_box_->setVisible(s.applytoall.visible);
    applytoall_box_->setEnabled(s.applytoall.enabled);
    const auto buttons = applytoall_->buttons();
    for (QAbstractButton* radio : buttons) {
        int id = applytoall_->id(radio);
        // Guards the lookup in case the state now has fewer items than there are radio buttons; a
        // button beyond the end keeps its old text.
        if (id < static_cast<int>(s.applytoall.items.size())) {
            radio->setText(qs(s.applytoall.items[static_cast<size_t>(id)]));
        }
        // Silences this button's toggled signal until the end of the pass. When the choice moves
        // from 0 to 1, button 0 stays checked in its own pass, because an exclusive group keeps
        // one checked, and is cleared when button 1 is checked.
        QSignalBlocker block(radio);
        radio->setChecked(id == s.applytoall_index());
    }
    draw_button(showalltabsButton_, s.showalltabsButton);
}

}  // namespace velmora
