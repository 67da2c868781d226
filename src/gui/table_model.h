#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string_view>

#include "engine/data_table.h"
#include "engine/ratio_table.h"

namespace velmora {

// A number text with a fraction or an exponent ("0.123456789", "1.5E-7", with the
// process-wide separator) rounded to `digits` significant digits in the program's general
// form ("0.123457"); an empty text for whole numbers and other texts.
QString rounded_number_text(std::string_view text, int digits);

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
    // Shows the numbers with a fraction or an exponent in the columns that `columns`
    // accepts rounded to `digits` significant digits; their tooltip keeps every digit.
    // Whole numbers (session names, counts) and texts show as they are.
    void show_significant_digits(int digits, std::function<bool(int column)> columns);

  private:
    int table_rows() const;
    int table_columns() const;
    // The text of a cell (column, table row).
    QString text(int col, int row) const;

    int digits_ = 0;  // 0: every text as it is
    std::function<bool(int)> rounded_columns_;
    // Exactly one of the two is set.
    const DataTable* table_ = nullptr;
    const RatioTable* ratios_ = nullptr;
};

}  // namespace velmora
