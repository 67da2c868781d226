#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/data_table.h"

namespace velmora {

// The permutation of the exchange sort "for i < j: if key[i] > key[j] swap": new
// position k holds old position order[k]. `ranks` orders the keys (equal keys, equal
// ranks). Computed by moving runs of equal keys, without comparing all pairs. `pump`
// runs every thousand batches so that a window can repaint during a long sort.
// How the sort finds the next run with a lower rank: bitsets per rank bound, the
// quickest, in (ranks + 1) x rows bits; or a tree of minima over blocks of positions, in
// memory linear in the rows. `automatic` takes the bitsets up to 16 MiB, and up to
// 64 MiB when some run of equal ranks is shorter than 64 rows; else the tree.
enum class RankSearch { automatic, bitsets, tree };

std::vector<int> exchange_sort_order(const std::vector<int>& ranks,
                                     const std::function<void()>& pump = {},
                                     RankSearch search = RankSearch::automatic);

// Above this many sessions a calculation asks (window) or needs leave (command line)
// first: a wrong session column (a well id, a sample name) gives thousands of sessions,
// whose ratio tables grow with the square of their number.
inline constexpr int kManySessions = 2000;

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
