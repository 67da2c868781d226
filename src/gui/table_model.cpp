#include "gui/table_model.h"

namespace velmora {

DataTableModel::DataTableModel(const DataTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int DataTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.data_rows();
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || table_.row_count() == 0 ? 0 : table_.col_count();
}

QVariant DataTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= table_.col_count() ||
        index.row() + 1 >= table_.row_count()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return QString::fromStdString(table_.cell(index.column(), index.row() + 1));
    }
    return {};
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= table_.col_count() || table_.row_count() == 0) return {};
    return QString::fromStdString(table_.header(section));
}

void DataTableModel::refresh() {
    beginResetModel();
    endResetModel();
}

}  // namespace velmora
