#pragma once

// How the views draw the presenters' control states (app/control_state.h) onto widgets,
// and the small widget makers the pages share.

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <string>
#include <vector>

#include "app/control_state.h"

namespace velmora {

QString qs(const std::string& text);

// The texts as a Qt string list.
QStringList to_list(const std::vector<std::string>& items);

// Gives the box these items; a box that already holds them is left alone, so drawing the
// same state again does not rebuild its list.
void set_combo_items(QComboBox* box, const std::vector<std::string>& items);

// A control with its caption to the left; hiding the control hides the caption too.
QWidget* labelled(const QString& caption, QWidget* control, int label_width = 120);
// The widget that shows or hides a control: its caption box when it has one.
QWidget* shown_part(QWidget* control);

// A drop-down named `name`, wide enough for `min_length` characters.
QComboBox* combo(const char* name, int min_length = 14);
// A push button named `name`; its caption comes from the presenter.
QPushButton* button(const char* name);

// Each draws the state onto its widget without letting the widget report the change
// back. Hiding a control hides its caption box (see labelled).
void draw_combo(QComboBox* box, const ComboState& state);
void draw_button(QAbstractButton* b, const ControlState& state);
// A new text puts the caret at its end, as after a filtered keystroke.
void draw_text(QLineEdit* edit, const TextBoxState& state);
void draw_list(QListWidget* list, const ListState& state);
void draw_page_control(QTabWidget* tabs, const PageControlState& state);

// The rows selected in a list widget, in list order.
std::vector<int> selected_rows(const QListWidget* list);

}  // namespace velmora
