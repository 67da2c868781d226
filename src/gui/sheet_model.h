#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <string>
#include <utility>

#include "app/excel_dialogs.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {

// A read-only item model over one sheet of the workbook store, headed by column letters
// and row numbers as a spreadsheet is. Cells show their values under their number formats
// (numbers right-aligned); nothing is copied, so large sheets show at once. The model
// reaches a few rows and columns past the sheet's used range so that its edge is seen.
// The sheet is found by its workbook's and its own name whenever it is drawn, so a sheet
// that the program deletes while a long operation repaints is simply shown empty.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit SheetModel(WorkbookStore& store, QObject* parent = nullptr);

    // Shows the sheet `sheet` of the workbook `book`; empty names show nothing. The sheet
    // shown already is refreshed.
    void set_sheet(const std::string& book, const std::string& sheet);
    const std::string& book_name() const { return book_; }
    const std::string& sheet_name() const { return sheet_; }
    // The sheet shown, or null when it is not (or no longer) in the store.
    const Sheet* sheet() const;
    // Takes the sheet's current size and contents; at the same size the views keep their
    // selection.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    // The row and column counts the sheet calls for now.
    std::pair<int, int> measure() const;

    WorkbookStore& store_;
    std::string book_;
    std::string sheet_;
    int rows_ = 0;
    int columns_ = 0;
};

// A read-only item model over the preview that a dialog read through its link (the top
// left of a sheet of a spreadsheet the program does not hold), headed and sized as
// SheetModel: numbers in their general form, dates as "d mmmm yyyy", texts as they are.
class PreviewModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit PreviewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Shows `preview`; true when the views were reset (another sheet or size), false when
    // the same sheet at the same size was only repainted, keeping their selection.
    bool set_preview(const SheetPreview& preview);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    SheetPreview preview_;
    int rows_ = 0;
    int columns_ = 0;
};

// Widens the first columns of a view over a SheetModel to their contents as far as the
// rows near the top show them, within bounds, so that titles and long texts can be read.
void fit_sheet_columns(QTableView* view);

}  // namespace velmora
