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

#include "excel_dialogs.h"
#include "sheet_model.h"
#include "workbook_store.h"

namespace velmora {

// The read dialog "Read values from Excel" over its presenter: the book and sheet lists,
// the range boxes, the missing-value box and a preview of the chosen sheet. Dragging over
// the preview fills the four range boxes; a block typed into the boxes is shown selected.
class ReadExcelDialog : public QDialog {
    Q_OBJECT

  public:
    ReadExcelDialog(Treadexcelcomform& form, WorkbookStore& store, QWidget* parent = nullptr);

    // Draws the presenter's state.
    void draw();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Runs a handler of the presenter, draws the result and moves the focus when the
    // handler moved it (or always, with `place_focus`); closes the dialog once the
    // presenter says so.
    void act(const std::function<void()>& handler, bool place_focus = false);
    // The block selected in the preview goes into the range boxes.
    void take_preview_selection();

    Treadexcelcomform& form_;
    bool activated_ = false;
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
    QTableView* preview_ = nullptr;
    SheetModel* preview_model_ = nullptr;
    // Each control with its widget, in the order the focus is looked for.
    std::vector<std::pair<ReadControl, QWidget*>> controls_;
};

// The save dialog "Save results to Excel" over its presenter: book and sheet with their
// "new" check boxes, the top-left cell, the caller's option and the red warnings, and the
// destination: a preview of the chosen sheet, in which a click chooses the top-left cell,
// or a note that the block goes into a new sheet or a new workbook.
class SaveExcelDialog : public QDialog {
    Q_OBJECT

  public:
    SaveExcelDialog(Tsaveexcelcomform& form, WorkbookStore& store, QWidget* parent = nullptr);

    // Draws the presenter's state.
    void draw();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void act(const std::function<void()>& handler, bool place_focus = false);
    // The cell chosen in the preview becomes the top-left cell of the block.
    void take_preview_cell();

    Tsaveexcelcomform& form_;
    bool activated_ = false;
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
    std::vector<std::pair<SaveControl, QWidget*>> controls_;
};

// The dialogs of the spreadsheet link as real modal dialogs over the main window.
class QtExcelDialogView : public ExcelDialogView {
  public:
    QtExcelDialogView(WorkbookStore& store, QWidget* parent) : store_(store), parent_(parent) {}

    bool show_read_dialog(Treadexcelcomform& form) override;
    bool show_save_dialog(Tsaveexcelcomform& form) override;

  private:
    WorkbookStore& store_;
    QWidget* parent_;
};

}  // namespace velmora
