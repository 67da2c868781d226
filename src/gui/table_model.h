#pragma once

#include <QAbstractTableModel>

#include "engine/data_table.h"
#include "engine/ratio_table.h"

namespace velmora {

// A read-only item model over one of the program's tables. Row 0 of the table is the
// header row of the view; table rows 1.. are the model's rows 0... Nothing is copied:
// a data table's cells are read straight from its column buffers, so a table of a
// million rows is shown at once, and the ratio table makes the texts of the cells in
// view only; call refresh() after the table was changed.
class DataTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit DataTableModel(const DataTable& table, QObject* parent = nullptr);
    explicit DataTableModel(const RatioTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Tells the views that the table's size or contents changed.
    void refresh();

  private:
    int table_rows() const;
    int table_columns() const;
    // The text of a cell (column, table row).
    QString text(int col, int row) const;

    // Exactly one of the two is set.
    const DataTable* table_ = nullptr;
    const RatioTable* ratios_ = nullptr;
};

}  // namespace velmora
