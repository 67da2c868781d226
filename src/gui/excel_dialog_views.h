#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/excel_dialogs.h"
#include "gui/sheet_model.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {

// What the read and the save dialog share: the presenter, its controls with their widgets,
// the wiring of the book and sheet lists and the buttons, and running the presenter's
// handlers.
template <class Form, class Control>
class ExcelFormDialog : public QDialog {
  public:
    ExcelFormDialog(Form& form, QWidget* parent) : QDialog(parent), form_(form) {}

    // Draws the presenter's state.
    virtual void draw() = 0;

  protected:
    // The first showing activates the presenter.
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (activated_) return;
        activated_ = true;
        act([this] { form_.FormActivate(); }, true);
    }

    // Runs a handler of the presenter, draws the result and moves the focus when the
    // handler moved it (or always, with `place_focus`); closes the dialog once the
    // presenter says so.
    void act(const std::function<void()>& handler, bool place_focus = false) {
        // The presenter learns where the focus is, so a handler that moves it is seen.
        for (const auto& [which, widget] : controls_) {
            if (widget->hasFocus()) {
                form_.focus = which;
                break;
            }
        }
        const Control was = form_.focus;
        form_.run(handler);
        draw();
        // The focus moves when the handler moved it or is told to go where the presenter
        // says; a drag in the preview keeps it there.
        if (form_.focus != was || place_focus) {
            for (const auto& [which, widget] : controls_) {
                if (which != form_.focus) continue;
                widget->setFocus();
                // A box that takes the focus offers its text to be typed over.
                if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
            }
        }
        if (form_.modal_result == ModalResult::ok) accept();
        if (form_.modal_result == ModalResult::cancel) reject();
    }

    // Forwards the book and sheet lists and the OK and Cancel buttons to the presenter.
    void connect_shared(QComboBox* booksbox, QComboBox* sheetbox, QPushButton* ok,
                        QPushButton* cancel) {
        connect(booksbox, &QComboBox::activated, this,
                [this](int i) { act([this, i] { form_.booksboxChange(i); }); });
        connect(sheetbox, &QComboBox::activated, this,
                [this](int i) { act([this, i] { form_.sheetboxChange(i); }); });
        connect(ok, &QPushButton::clicked, this,
                [this] { act([this] { form_.OKButtonClick(); }, true); });
        connect(cancel, &QPushButton::clicked, this,
                [this] { act([this] { form_.CancelButtonClick(); }); });
    }

    Form& form_;
    // Each control with its widget, in the order the focus is looked for.
    std::vector<std::pair<Control, QWidget*>> controls_;

  private:
    bool activated_ = false;
};

// The read dialog "Read values from Excel" over its presenter: the book and sheet lists,
// the range boxes, the missing-value box and a preview of the chosen sheet: the sheet
// itself when the workbooks are the program's own (`store`), else the top left that the
// presenter read through its link (`store` null). Dragging over the preview fills the four
// range boxes; a block typed into the boxes is shown selected.
class ReadExcelDialog : public ExcelFormDialog<Treadexcelcomform, ReadControl> {
    Q_OBJECT

  public:
    ReadExcelDialog(Treadexcelcomform& form, WorkbookStore* store, QWidget* parent = nullptr);

    void draw() override;

  private:
    // The block selected in the preview goes into the range boxes.
    void take_preview_selection();

    // The preview's selection is being drawn from the range boxes.
    bool drawing_selection_ = false;
    QLineEdit* startcolin_ = nullptr;
    QLineEdit* stopcolin_ = nullptr;
    QLineEdit* startrowin_ = nullptr;
    QLineEdit* stoprowin_ = nullptr;
    QLineEdit* missvalin_ = nullptr;
    QComboBox* booksbox_ = nullptr;
    QComboBox* sheetbox_ = nullptr;
    QPushButton* OKButton_ = nullptr;
    QPushButton* CancelButton_ = nullptr;
    QLabel* hint_ = nullptr;
    QTableView* preview_ = nullptr;
    SheetModel* preview_model_ = nullptr;  // over the store, or
    PreviewModel* read_model_ = nullptr;   // over the presenter's preview
};

// The save dialog "Save results to Excel" over its presenter: book and sheet with their
// "new" check boxes, the top-left cell, the caller's option and the red warnings, and the
// destination: a preview of the chosen sheet (the sheet itself or the presenter's preview,
// as in ReadExcelDialog), in which a click chooses the top-left cell, or a note that the
// block goes into a new sheet or a new workbook.
class SaveExcelDialog : public ExcelFormDialog<Tsaveexcelcomform, SaveControl> {
    Q_OBJECT

  public:
    SaveExcelDialog(Tsaveexcelcomform& form, WorkbookStore* store, QWidget* parent = nullptr);

    void draw() override;

  private:
    // The cell chosen in the preview becomes the top-left cell of the block.
    void take_preview_cell();

    bool drawing_selection_ = false;
    QComboBox* booksbox_ = nullptr;
    QCheckBox* newbookcheck_ = nullptr;
    QComboBox* sheetbox_ = nullptr;
    QCheckBox* newsheetcheck_ = nullptr;
    QLabel* overwritelabel_ = nullptr;
    QLineEdit* colout_ = nullptr;
    QLineEdit* rowout_ = nullptr;
    QCheckBox* checkbox_ = nullptr;
    QLabel* chwarning_ = nullptr;
    QPushButton* OKButton_ = nullptr;
    QPushButton* CancelButton_ = nullptr;
    QStackedWidget* destination_ = nullptr;
    QLabel* destination_note_ = nullptr;
    QTableView* preview_ = nullptr;
    SheetModel* preview_model_ = nullptr;
    PreviewModel* read_model_ = nullptr;
};

// The dialogs of the spreadsheet link as real modal dialogs over the main window.
class QtExcelDialogView : public ExcelDialogView {
  public:
    QtExcelDialogView(WorkbookStore& store, QWidget* parent) : store_(&store), parent_(parent) {}

    bool show_read_dialog(Treadexcelcomform& form) override;
    bool show_save_dialog(Tsaveexcelcomform& form) override;
    // The workbooks that the dialogs' preview shows; null when the spreadsheet is not the
    // program's own, so that the dialogs show what their presenters read through the link.
    void set_preview_store(WorkbookStore* store) { store_ = store; }

  private:
    WorkbookStore* store_;
    QWidget* parent_;
};

}  // namespace velmora
