/*
 * Builds the page where the session, condition and value columns, the missing-value code and the
 * listed conditions are chosen and the calculation is started. User input takes one path: a widget
 * signal, then act with change_definition, then a method of the form or its definition presenter.
 * In the other direction draw_definition copies the presenter's state onto the widgets made by the
 * build, so the build must come first.
 */
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "gui/control_drawing.h"
#include "gui/main_window.h"

namespace velmora {

// The page is returned without a parent, so the caller has to place it in one. Label and button
// captions stay empty until draw_definition sets them.
QWidget* MainWindow::build_definition_page() {
    auto* page = new QWidget;
    sessionchoice_ = combo("sessionchoice");
    conditchoice_ = combo("conditchoice");
    valuechoice_ = combo("valuechoice");
    misval_ = new QLineEdit;
    misval_->setObjectName("misval");
    misval_->setMaximumWidth(120);

    auto* choices = new QVBoxLayout;
    choices->addWidget(labelled("session column:", sessionchoice_));
    choices->addWidget(labelled("condition column:", conditchoice_));
    choices->addWidget(labelled("value column:", valuechoice_));
    choices->addWidget(labelled("missing values:", misval_));
    choices->addStretch(1);

    conditionLabel_ = new QLabel;
    conditionLabel_->setObjectName("conditionLabel");
    conditionsListBox_ = new QListWidget;
    conditionsListBox_->setObjectName("conditionsListBox");
    removeconditionButton_ = button("removeconditionButton");
    auto* conditions = new QVBoxLayout;
    conditions->addWidget(conditionLabel_);
    conditions->addWidget(conditionsListBox_, 1);
    conditions->addWidget(removeconditionButton_, 0, Qt::AlignLeft);

    choose_calc_button_ = button("choose_calc_button");
    choose_calc_button_->setMinimumSize(130, 48);
    QFont bold = choose_calc_button_->font();
    bold.setBold(true);
    choose_calc_button_->setFont(bold);

    // Enter on the definition page presses "Calculate" while it is enabled; elsewhere
    // Enter keeps its own meaning (ending a typed value, for instance).
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), page);
        // Limits the shortcut to focus on this page or a widget inside it; the default context
        // would catch the key in the whole window.
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        enter->setObjectName(key == Qt::Key_Return ? "calculateReturn" : "calculateEnter");
        connect(enter, &QShortcut::activated, this, [this] {
            // click() ignores a disabled button by itself but would still fire a hidden one, so
            // visibility has to be tested here.
            if (choose_calc_button_->isVisible() && choose_calc_button_->isEnabled()) {
                choose_calc_button_->click();
            }
        });
    }

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(choices, 3);
    layout->addSpacing(16);
    layout->addLayout(conditions, 2);
    layout->addSpacing(16);
    layout->addWidget(choose_calc_button_, 0, Qt::AlignVCenter);

    // activated comes from a choice by the user and not from setting the index in code, so drawing
    // a box does not return as a choice. It also comes when the same item is picked again.
    connect(sessionchoice_, &QComboBox::activated, this, [this](int i) {
        act(change_definition, [this, i] { form_->definition.sessionchoiceChange(i); });
    });
    connect(conditchoice_, &QComboBox::activated, this, [this](int i) {
        act(change_definition, [this, i] { form_->definition.conditchoiceChange(i); });
    });
    connect(valuechoice_, &QComboBox::activated, this, [this](int i) {
        act(change_definition, [this, i] { form_->definition.valuechoiceChange(i); });
    });
    // textEdited reports typing but not setText, so the form follows the field keystroke by
    // keystroke without hearing its own redraws.
    connect(misval_, &QLineEdit::textEdited, this, [this](const QString& text) {
        act(change_definition,
            [this, t = text.toStdString()] { form_->definition.edit_misval(t); });
    });
    // By the time editing ends, the text itself has already been passed on; this only tells the
    // presenter that the field is finished.
    connect(misval_, &QLineEdit::editingFinished, this,
            [this] { act(change_definition, [this] { form_->definition.misvalExit(); }); });
    // Unlike the signals above, this one also fires for selections made in code, so draw_list has
    // to keep the list silent while it draws.
    connect(conditionsListBox_, &QListWidget::itemSelectionChanged, this, [this] {
        // The rows are read before act starts, so nothing the action changes in the list can alter
        // them.
        act(change_definition, [this, rows = selected_rows(conditionsListBox_)] {
            form_->definition.select_conditions(rows);
        });
    });
    connect(removeconditionButton_, &QPushButton::clicked, this, [this] {
        act(change_definition, [this] { form_->definition.removeconditionButtonClick(); });
    });
    // The mouse and the Enter shortcuts both arrive here, the shortcuts through click().
    connect(choose_calc_button_, &QPushButton::clicked, this,
            [this] { act(change_definition, [this] { form_->calcbutClick(); }); });
    return page;
}

void MainWindow::draw_definition() {
    const DefinitionPage& d = form_->definition;
    draw_combo(sessionchoice_, d.sessionchoice);
    draw_combo(conditchoice_, d.conditchoice);
    draw_combo(valuechoice_, d.valuechoice);
    draw_text(misval_, d.missing_code);
    draw_list(conditionsListBox_, d.conditionsListBox);
    conditionLabel_->setVisible(d.conditionLabel.visible);
    conditionLabel_->setText(qs(d.conditionLabel.caption));
    draw_button(removeconditionButton_, d.removeconditionButton);
    draw_button(choose_calc_button_, d.choose_calc_button);
}

}  // namespace velmora
