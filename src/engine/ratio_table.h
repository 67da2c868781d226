#pragma once

#include <string>
#include <vector>

#include "engine/data_table.h"
#include "engine/ratio_method.h"

namespace velmora {

// The ratio table ("imputatgrid"): (n + 1) x (n + 1) cells, row 0 and column 0 the
// session texts (cell (s, 0) and (0, s) for session s). Cell (column x, row y) holds S[x, y]
// as number text after a complete substitution, or after a failed one the marks "-" on
// the diagonal, "-1" where S < 0, "empty" where S = 0 and "OK" where S > 0; else it is
// empty. The ratios are kept as numbers and a cell's text is made when it is read, so
// thousands of sessions cost n * n numbers instead of n * n texts.
class RatioTable {
  public:
    // Empties every cell; the size stays.
    void clear();
    // n + 1 columns and rows for these sessions, their texts in row 0 and column 0, every
    // other cell empty.
    void start(std::vector<std::string> sessions);
    // The substituted ratios (n x n, session s at index s - 1), as numbers or as marks.
    void show_ratios(const RatioMatrix& s);
    void show_marks(const RatioMatrix& s);

    int col_count() const { return static_cast<int>(sessions_.size()) + 1; }
    int row_count() const { return col_count(); }
    int data_rows() const { return row_count() - 1; }
    // The text of a cell, made now (number text with the current decimal separator).
    std::string cell(int col, int row) const;
    std::string header(int col) const { return cell(col, 0); }
    // Every cell as text, for a copy of the whole table.
    DataTable to_table() const;

  private:
    enum class Shows { nothing, ratios, marks };

    std::vector<std::string> sessions_;
    RatioMatrix values_;
    Shows shows_ = Shows::nothing;
};

}  // namespace velmora
