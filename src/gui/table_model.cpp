#include "gui/table_model.h"

namespace velmora {

DataTableModel::DataTableModel(const DataTable& table, QObject* parent)
    : QAbstractTableModel(parent),
      rows_([&table] { return table.row_count(); }),
      columns_([&table] { return table.col_count(); }),
      cell_([&table](int col, int row) { return table.cell(col, row); }) {}

DataTableModel::DataTableModel(const RatioTable& table, QObject* parent)
    : QAbstractTableModel(parent),
      rows_([&table] { return table.row_count(); }),
      columns_([&table] { return table.col_count(); }),
      cell_([&table](int col, int row) { return table.cell(col, row); }) {}

int DataTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || rows_() == 0 ? 0 : rows_() - 1;
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || rows_() == 0 ? 0 : columns_();
}

QVariant DataTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columns_() || index.row() + 1 >= rows_()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return QString::fromStdString(cell_(index.column(), index.row() + 1));
    }
    return {};
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columns_() || rows_() == 0) return {};
    return QString::fromStdString(cell_(section, 0));
}

void DataTableModel::refresh() {
    beginResetModel();
    endResetModel();
}

}  // namespace velmora
