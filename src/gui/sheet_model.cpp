/*
 * Feeds Qt table views with spreadsheet cells: one model looks its sheet up in the workbook store,
 * the other holds a copy of a preview. Both keep a row and column count that is padded past the
 * used range, and compare it with the new one when the content changes: an equal size leads to
 * dataChanged, another size to a full model reset. Views ask with indexes from 0 while the cells
 * are addressed from 1, so each data() shifts by one. Size padding and header texts come from
 * helpers that both models share.
 */
#include "gui/sheet_model.h"

#include <QHeaderView>
#include <algorithm>
#include <tuple>

#include "gui/cell_text.h"

namespace velmora {
namespace {

// Rows and columns shown beyond the used range, and the least shown at all.
constexpr int kMarginRows = 5;
constexpr int kMarginColumns = 2;
constexpr int kMinimumRows = 30;
constexpr int kMinimumColumns = 10;
// Columns fitted to their contents, the rows looked at for it and the widths allowed.
constexpr int kFittedColumns = 60;
constexpr int kFittedRows = 200;
constexpr int kNarrowest = 64;
constexpr int kWidest = 260;

}  // namespace

namespace {

// The rows and columns a view shows of a sheet that holds `rows` by `columns`.
std::pair<int, int> shown_size(int rows, int columns) {
    // The margin is added before the limits apply: 10 used rows give 15, which is raised to 30,
    // and 12 used columns give 14. The upper limit keeps the margin from running past the largest
    // sheet.
    return {std::clamp(rows + kMarginRows, kMinimumRows, max_sheet_rows),
            std::clamp(columns + kMarginColumns, kMinimumColumns, max_sheet_columns)};
}

QVariant sheet_header(int section, Qt::Orientation orientation, int role) {
    if (role == Qt::DisplayRole) {
        if (orientation == Qt::Horizontal)
            return QString::fromStdString(column_letters(section + 1));
        return section + 1;
    }
    if (role == Qt::TextAlignmentRole) return Qt::AlignCenter;
    return {};
}

}  // namespace

SheetModel::SheetModel(WorkbookStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

void SheetModel::set_sheet(const std::string& book, const std::string& sheet) {
    // The same names go through refresh(), which resets the model only if the size has changed.
    if (book == book_ && sheet == sheet_) {
        refresh();
        return;
    }
    // Names and counts change together inside the reset: data() finds the sheet by name, so a view
    // must not pair the new sheet with the old size.
    beginResetModel();
    book_ = book;
    sheet_ = sheet;
    std::tie(rows_, columns_) = measure();
    endResetModel();
}

const Sheet* SheetModel::sheet() const {
    if (book_.empty()) return nullptr;
    Workbook* book = store_.find_workbook(book_);
    if (!book) return nullptr;
    const int index = book->sheet_index(sheet_);
    // A negative index means that the workbook has no sheet of this name.
    return index < 0 ? nullptr : &book->sheet(index);
}

std::pair<int, int> SheetModel::measure() const {
    const Sheet* shown = sheet();
    // Without a sheet the size is 0 by 0, not the minimum size, so the view turns blank instead of
    // showing an empty grid.
    if (!shown) return {0, 0};
    return shown_size(shown->used_rows(), shown->used_columns());
}

void SheetModel::refresh() {
    const auto [rows, columns] = measure();
    if (rows == rows_ && columns == columns_) {
        // The same size: the views keep their selection and place and repaint.
        if (rows > 0 && columns > 0) emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
        return;
    }
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : rows_;
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)) return {};
    const Sheet* shown = sheet();
    // The counts can outlast the sheet until the next refresh; the cells are blank in the
    // meantime.
    if (!shown) return {};
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    if (role == Qt::DisplayRole) {
        const SheetValue value = shown->value(col, row);
        if (value.is_empty()) return {};
        return cell_display_text(value, shown->number_format(col, row));
    }
    {
        const SheetValue::Kind kind = shown->value(col, row).kind;
        // Dates are aligned like numbers; the other kinds go left.
        const bool number = kind == SheetValue::Kind::number || kind == SheetValue::Kind::date;
        return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return sheet_header(section, orientation, role);
}

bool PreviewModel::set_preview(const SheetPreview& preview) {
    const bool same_sheet = preview.book == preview_.book && preview.sheet == preview_.sheet;
    // Both names must be empty for a size of 0 by 0. A named sheet without cells still gets the
    // minimum grid.
    const auto [rows, columns] = preview.book.empty() && preview.sheet.empty()
                                     ? std::pair<int, int>{0, 0}
                                     : shown_size(preview.cells.rows(), preview.cells.columns());
    if (same_sheet && rows == rows_ && columns == columns_) {
        // The copy is replaced before dataChanged goes out, because the views read it back through
        // data().
        preview_ = preview;
        if (rows > 0 && columns > 0) emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
        return false;
    }
    beginResetModel();
    preview_ = preview;
    rows_ = rows;
    columns_ = columns;
    endResetModel();
    return true;
}

int PreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int PreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)) return {};
    const int row = index.row() + 1;
    const int col = index.column() + 1;
    const Block& cells = preview_.cells;
    // The counts reach past the block: 3 by 2 cells are shown as 30 by 10. The cells beyond it
    // must be answered before at() is called.
    if (row > cells.rows() || col > cells.columns()) return {};
    const SheetValue& value = cells.at(row, col);
    if (role == Qt::DisplayRole) {
        if (value.is_empty()) return {};
        const bool date = value.kind == SheetValue::Kind::date;
        return cell_display_text(value, date ? date_cell_format : std::string_view("General"));
    }
    const bool number =
        value.kind == SheetValue::Kind::number || value.kind == SheetValue::Kind::date;
    return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return sheet_header(section, orientation, role);
}

void fit_sheet_columns(QTableView* view) {
    QHeaderView* header = view->horizontalHeader();
    // Bounds the rows that sizeHintForColumn() measures, so the cost of fitting does not grow with
    // the length of the sheet.
    header->setResizeContentsPrecision(kFittedRows);
    // QTableView hides the size hint that its base class offers.
    const QAbstractItemView* base = view;
    // The view must have its model set by now; sections past its column count do not exist.
    const int columns = std::min(view->model()->columnCount(), kFittedColumns);
    for (int c = 0; c < columns; ++c) {
        // A hint of 30 becomes 64, 150 stays and 900 becomes 260.
        header->resizeSection(c, std::clamp(base->sizeHintForColumn(c), kNarrowest, kWidest));
    }
}

}  // namespace velmora
