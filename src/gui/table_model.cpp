/*
 * Presents either of two table types to Qt views through one set of overrides. The private helpers
 * for size and text pick the table that is set, so the overrides need not know which one it is.
 * Nothing is cached: sizes and texts are read from the table at each call.
 */
#include "gui/table_model.h"

namespace velmora {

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
    // 5 table rows give 4 model rows. An empty table is handled apart, as it would give -1.
    return parent.isValid() || rows == 0 ? 0 : rows - 1;
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || table_rows() == 0 ? 0 : table_columns();
}

QVariant DataTableModel::data(const QModelIndex& index, int role) const {
    // With 5 table rows the last model row is 3. Sizes are current, so an index from before the
    // table shrank ends here.
    if (!index.isValid() || index.column() >= table_columns() || index.row() + 1 >= table_rows()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return text(index.column(), index.row() + 1);
    }
    return {};
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= table_columns() || table_rows() == 0) return {};
    return text(section, 0);
}

void DataTableModel::refresh() {
    beginResetModel();
    endResetModel();
}

}  // namespace velmora
