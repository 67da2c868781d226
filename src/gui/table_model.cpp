/*
 * Serves a data table or a ratio table to Qt's views, reading a cell only when a view asks for it.
 * Table row 0 becomes the horizontal header, so data() adds 1 to the view's row and rowCount()
 * takes 1 off. The table is held by pointer and must outlive the model.
 */
#include "gui/table_model.h"

#include <charconv>
#include <cmath>

#include "engine/number_text.h"

namespace velmora {

QString rounded_number_text(std::string_view text, int digits) {
    // Whole numbers stop here, so 1234567 is not cut to 6 digits. A word such as "sample" passes
    // because of its e and is left to the parse below.
    if (digits <= 0 || text.find_first_of(".,Ee") == std::string_view::npos) return {};
    double value = 0;
    if (!try_text_to_float(text, value) || !std::isfinite(value)) return {};
    // Rounded through its decimal digits, so the text shows what a reader expects
    // (0.1234565 to 6 digits is "0.123457" only when its decimal form says so).
    char buffer[64];
    // Scientific form has one digit before the point, so a precision of digits - 1 gives the
    // wanted count: 0.123456789 to 6 digits is written 1.23457e-01 and read back as 0.123457.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::scientific, digits - 1);
    double rounded = 0;
    std::from_chars(buffer, written.ptr, rounded);
    return QString::fromStdString(float_to_text(rounded));
}

DataTableModel::DataTableModel(const DataTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(&table) {}

DataTableModel::DataTableModel(const RatioTable& table, QObject* parent)
    : QAbstractTableModel(parent), ratios_(&table) {}

int DataTableModel::table_rows() const {
    return table_ ? table_->row_count() : ratios_->row_count();
}

int DataTableModel::table_columns() const {
    return table_ ? table_->col_count() : ratios_->col_count();
}

QString DataTableModel::text(int col, int row) const {
    if (table_) {
        const std::string_view cell = table_->cell(col, row);
        return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    return QString::fromStdString(ratios_->cell(col, row));
}

int DataTableModel::rowCount(const QModelIndex& parent) const {
    const int rows = table_rows();
    // A table without even a header row gives 0, not -1. A valid parent is a cell, and cells have
    // no children.
    return parent.isValid() || rows == 0 ? 0 : rows - 1;
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || table_rows() == 0 ? 0 : table_columns();
}

QVariant DataTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= table_columns() || index.row() + 1 >= table_rows()) {
        return {};
    }
    // digits_ is tested first because rounded_columns_ is empty until show_significant_digits()
    // sets it, and calling an empty std::function throws.
    if (role == Qt::DisplayRole && digits_ > 0 && rounded_columns_(index.column())) {
        const QString full = text(index.column(), index.row() + 1);
        const QString rounded = rounded_number_text(full.toStdString(), digits_);
        return rounded.isEmpty() ? full : rounded;
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return text(index.column(), index.row() + 1);
    }
    return {};
}

void DataTableModel::show_significant_digits(int digits, std::function<bool(int)> columns) {
    digits_ = digits;
    rounded_columns_ = std::move(columns);
    refresh();
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= table_columns() || table_rows() == 0) return {};
    return text(section, 0);
}

void DataTableModel::refresh() {
    // A full reset makes the views ask for counts, headers and cells again, and they lose their
    // selection.
    beginResetModel();
    endResetModel();
}

}  // namespace velmora
