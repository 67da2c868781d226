/*
 * Builds the settings form from the presenter's state and writes the edited values back when OK is
 * pressed. The constructor creates each box already filled from its field in the form, then lays
 * the boxes out in rows. accept() copies every box back into the form and lets OKButtonClick
 * decide whether the dialog closes, while Cancel goes to QDialog::reject and copies nothing.
 */
#include "gui/settings_window.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/control_drawing.h"

namespace velmora {
namespace {

// The items keep the order of the state, so the box's current index can go straight back to
// ComboState::choose() in accept().
QComboBox* combo(const char* name, const ComboState& state) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const std::string& item : state.items()) box->addItem(qs(item));
    // Set after the items are added: an index has no effect on an empty box, and a QComboBox picks
    // its first item by itself as soon as it gets one.
    box->setCurrentIndex(state.item_index());
    return box;
}

QLineEdit* line(const char* name, const TextBoxState& state, const QString& placeholder) {
    auto* edit = new QLineEdit(qs(state.text));
    edit->setObjectName(name);
    // The placeholder shows only while the box is empty and is not part of text(), so a box left
    // empty hands an empty string to the form, not the hint.
    edit->setPlaceholderText(placeholder);
    return edit;
}

// A note below a box, in the smaller grey of hints.
QLabel* note(const QString& text) {
    auto* label = new QLabel(text);
    // The texts are read as markup, which the note on the office pipe needs for its line break and
    // command; a literal angle bracket or ampersand in a note has to be escaped.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setStyleSheet("QLabel { color: #505050; }");
    return label;
}

// A box with its note right below it, as one row of the form.
QWidget* with_note(QWidget* field, const QString& text) {
    auto* both = new QWidget;
    auto* layout = new QVBoxLayout(both);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(field);
    layout->addWidget(note(text));
    return both;
}

}  // namespace

// The form, the settings and the user interface are kept as references and used again in accept(),
// so they must outlive the dialog.
SettingsDialog::SettingsDialog(TSettingsForm& form, SettingsStore& settings, UserInterface& ui,
                               QWidget* parent)
    : QDialog(parent),
      form_(form),
      settings_(settings),
      ui_(ui),
      spreadsheet_(combo("spreadsheetCB", form.spreadsheet)),
      office_(line("officeEdit", form.office, "velmora")),
      threads_(line("threadsEdit", form.threads, "one per processor")),
      missing_code_(line("missingCodeEdit", form.missing_code, "-999")),
      update_check_(new QCheckBox("Show what is new after an update, at start")),
      paper_(combo("paperCB", form.paper)) {
    setObjectName("TSettingsForm");
    setWindowTitle(qs(form.caption));
    update_check_->setObjectName("updateCheckBox");
    update_check_->setChecked(form.update_check);

    auto* fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->addRow("Spreadsheet:", spreadsheet_);
    fields->addRow("Office pipe or port:",
                   with_note(office_,
                             "Where a running LibreOffice Calc listens: a pipe name, or "
                             "a port on 127.0.0.1. For the pipe velmora start it "
                             "with<br><nobr><tt>soffice --accept=\"pipe,name=velmora;"
                             "urp;\"</tt></nobr>"));
    fields->addRow("Threads:", with_note(threads_,
                                         "The threads of the calculation, 1 to 64; empty: one per "
                                         "processor, at most 8. The results do not depend on it."));
    fields->addRow("Missing values:",
                   with_note(missing_code_, "The code a new data table starts with."));
    fields->addRow("Paper of PDF reports:", paper_);
    fields->addRow(QString(), update_check_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // The boxes were made without a parent. Adding their layout to the one installed on the dialog
    // makes them its children, which it deletes with itself.
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

// All values are copied before they are judged, so when OKButtonClick returns false the form
// already holds the new ones, and the dialog stays open with the user's input.
void SettingsDialog::accept() {
    form_.spreadsheet.choose(spreadsheet_->currentIndex());
    form_.office.text = office_->text().toStdString();
    form_.threads.text = threads_->text().toStdString();
    form_.missing_code.text = missing_code_->text().toStdString();
    form_.update_check = update_check_->isChecked();
    form_.paper.choose(paper_->currentIndex());
    // The base class is named because a plain accept() would call this method again without end.
    if (form_.OKButtonClick(settings_, ui_)) QDialog::accept();
}

}  // namespace velmora
