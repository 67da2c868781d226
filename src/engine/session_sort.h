#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_table.h"

namespace velmora {

// The permutation of the exchange sort "for i < j: if key[i] > key[j] swap": new
// position k holds old position order[k]. `ranks` orders the keys (equal keys, equal
// ranks). Computed in n log n without comparing pairs of rows, long tables on several
// threads. `pump` runs between the steps, on the calling thread.
// How the rows of one key are put in their order: by moving ranges of rows, quick when
// the key's rows come in few runs; or row by row, quick when they are scattered.
// `automatic` chooses per key. The rows are read in `slices` slices on the threads, 0 for
// as many as the table's length calls for; the result does not depend on it.
enum class QueueOrder { automatic, ranges, rows };

std::vector<int> exchange_sort_order(const std::vector<int>& ranks,
                                     const std::function<void()>& pump = {},
                                     QueueOrder method = QueueOrder::automatic, int slices = 0);

// Above this many sessions a calculation asks (window) or needs leave (command line)
// first: a wrong session column (a well id, a sample name) gives thousands of sessions,
// whose ratio tables grow with the square of their number.
inline constexpr int kManySessions = 2000;

// The distinct texts of a column's data rows (row 0 is the header) in the order they first
// appear, and when `row_ids` per data row (from 0) the number of its text among them. With
// `counted` (a flag per data row) only the flagged rows are numbered; the others get 0.
// Long columns are read in slices on several threads. The texts are views of the cells.
struct ColumnTexts {
    std::vector<std::string_view> texts;
    std::vector<int> ids;
};
ColumnTexts number_texts(const TextColumn& cells, const std::vector<char>& counted = {},
                         bool row_ids = true);
ColumnTexts number_texts(const DataTable& table, int column, bool row_ids = true);

// The number of sessions a split on `column` gives: the distinct texts of its data rows.
int count_sessions(const DataTable& table, int column);

// "The session column holds 5,000 sessions. Is it the right column?"
std::string many_sessions_question(int sessions);

// Puts the cases back into ascending case-number order, with the same result as the
// exchange sort over all pairs of rows, also in the order of rows with equal numbers.
// Distinct case numbers (as the readers give them) take n log n; with repeated numbers
// the cost grows with the number of repeated values, not with the number of rows squared.
// `pump` lets the window repaint during long sorts. A case number that is no integer
// throws ConversionError before any row moves.
void restore_case_order(DataTable& table, const std::function<void()>& pump = {});

}  // namespace velmora
