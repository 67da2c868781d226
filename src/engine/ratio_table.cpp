/*
 * Keeps session texts and a matrix of numbers, and builds a cell's text only on reading. The
 * session list sets the size, and the last show call decides how the numbers read.
 */
#include "engine/ratio_table.h"

#include <utility>

#include "engine/number_text.h"

namespace velmora {

void RatioTable::clear() {
    // Blanks the texts but keeps the list, whose length gives col_count().
    for (std::string& session : sessions_) session.clear();
    shows_ = Shows::nothing;
    values_ = RatioMatrix();
}

void RatioTable::start(std::vector<std::string> sessions) {
    sessions_ = std::move(sessions);
    shows_ = Shows::nothing;
    values_ = RatioMatrix();
}

void RatioTable::show_ratios(const RatioMatrix& s) {
    // Needs one row per session: cell() checks bounds against sessions_, not this matrix.
    values_ = s;
    shows_ = Shows::ratios;
}

void RatioTable::show_marks(const RatioMatrix& s) {
    values_ = s;
    shows_ = Shows::marks;
}

std::string RatioTable::cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= col_count() || row >= row_count()) return {};
    if (row == 0 && col == 0) return {};
    if (row == 0) return sessions_[static_cast<size_t>(col) - 1];
    if (col == 0) return sessions_[static_cast<size_t>(row) - 1];
    if (shows_ == Shows::nothing) return {};
    // Headers shift indices by one: cell (3, 1) reads at(2, 0).
    const double v = values_.at(col - 1, row - 1);
    if (shows_ == Shows::ratios) return float_to_text(v);
    return col == row ? "-" : v < 0 ? "-1" : v == 0 ? "empty" : "OK";
}

DataTable RatioTable::to_table() const {
    DataTable table(col_count(), row_count());
    for (int c = 0; c < col_count(); ++c) {
        for (int r = 0; r < row_count(); ++r) table.set_cell(c, r, cell(c, r));
    }
    return table;
}

}  // namespace velmora
