/*
 * Turns criterion lines, built up step by step in a small table, into one mark per case. The
 * editing methods of ExportCriteria keep the rows of exportcritsGrid, the value counts in
 * valspervarGrid and the two private counters in step; a further line is made by add_combination,
 * then start_line, then set_operator or append_value. markforexport reads those tables, gets one
 * truth vector per line from evaluate_line and folds the vectors into one by operator rank. Row 0
 * of a table is its header, so the truth of case row r sits at index r - 1.
 */
#include "export/export_criteria.h"

#include <algorithm>
#include <unordered_set>

#include "engine/number_text.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// Truth values of one line (or of a reduced group of lines), one per case.
using Truth = std::vector<unsigned char>;

// A comparison of a case's text with one value of a line.
bool holds(int op, std::string_view x, std::string_view w) {
    // Text is compared exactly, so letter case counts here: "abc" does not equal "ABC".
    // evaluate_line passes only 0 or 1 as op.
    return op == 0 ? x == w : x != w;
}

// Takes positions 2 to 5 of kCompareOperators; position 5, the operator >, is reached through the
// default branch.
bool holds(int op, double x, double w) {
    switch (op) {
        case 2:
            return x < w;
        case 3:
            return x <= w;
        case 4:
            return x >= w;
        default:
            return x > w;
    }
}

// The truth values of line k, or a refusal in `outcome`.
bool evaluate_line(const DataTable& table, const DataTable& grid, int k, int m, int column, int op,
                   Truth& truth, MarkOutcome& outcome) {
    const int cases = table.data_rows();
    const TextColumn& cells = table.column(column);
    // Sized before the loops because they write by index; a table without cases gives an empty
    // vector.
    truth.assign(static_cast<size_t>(cases), 0);
    std::vector<std::string> values;
    for (int j = 0; j < m; ++j) {
        // Value j of the line stands in grid column 3 + j. A count that reaches past the last
        // column yields empty texts instead of a read outside the grid.
        values.emplace_back(3 + j < grid.col_count() ? grid.cell(3 + j, k) : std::string_view());
    }
    if (op < 2) {
        for (int r = 1; r <= cases; ++r) {
            const std::string_view x = cells[r];
            // The values are alternatives, so one match is enough: with the values a and b, a case
            // that reads b holds under "=".
            truth[r - 1] = std::any_of(values.begin(), values.end(),
                                       [&](const std::string& w) { return holds(op, x, w); });
        }
        return true;
    }
    std::vector<double> numbers(values.size());
    // The values of the line are converted once, ahead of the cases, so an unreadable value
    // refuses the line before any case is looked at.
    for (size_t j = 0; j < values.size(); ++j) {
        if (!try_text_to_float(values[j], numbers[j])) {
            outcome = {MarkStatus::not_a_number, k,
                       "'" + values[j] + "' is not a valid floating point value"};
            return false;
        }
    }
    for (int r = 1; r <= cases; ++r) {
        double x = 0;
        // One unreadable case refuses the whole line. The truth values filled so far then go
        // unused, since markforexport returns at once on false.
        if (!try_text_to_float(cells[r], x)) {
            outcome = {MarkStatus::not_a_number, k,
                       "'" + std::string(cells[r]) + "' is not a valid floating point value"};
            return false;
        }
        // With the operator < and the values 5 and 8, a case of 6 holds: 6 < 5 fails but 6 < 8 is
        // true.
        truth[r - 1] =
            std::any_of(numbers.begin(), numbers.end(), [&](double w) { return holds(op, x, w); });
    }
    return true;
}

// Appends a mark column of "1" and "0".
void append_marks(DataTable& table, const std::string& header, const Truth& truth) {
    table.append_column(header);
    // The new column is the last one. Its row 0 holds the header, so truth[0] goes to row 1.
    const int column = table.col_count() - 1;
    for (size_t r = 0; r < truth.size(); ++r) {
        table.set_cell(column, static_cast<int>(r) + 1, truth[r] ? "1" : "0");
    }
}

// The value count of a line; -1 while it is empty or no count.
int value_count_of(const DataTable& counts, int k) {
    // A line whose count row does not exist is treated like one with an empty count. markforexport
    // refuses such a line, and delete_last_line takes -1 as zero values.
    if (k >= counts.row_count()) return -1;
    try {
        return text_to_int(counts.cell(0, k));
    } catch (const ConversionError&) {
        return -1;
    }
}

}  // namespace

int compare_operator_index(std::string_view text) {
    const auto* found = std::find(kCompareOperators.begin(), kCompareOperators.end(), text);
    return found == kCompareOperators.end() ? -1
                                            : static_cast<int>(found - kCompareOperators.begin());
}

int combination_rank(std::string_view text) {
    const auto* found = std::find(kCombinationOperators.begin(), kCombinationOperators.end(), text);
    return found == kCombinationOperators.end()
               ? -1
               : static_cast<int>(found - kCombinationOperators.begin());
}

OperatorFit operator_fit(const DataTable& table, int column, std::string_view op) {
    const int index = compare_operator_index(op);
    if (index < 0) return OperatorFit::unknown;
    const TextColumn& cells = table.column(column);
    const bool text_operator = index < 2;
    // The first unsuitable text decides, and a column without cases fits. The numeric test looks
    // for letters only, so "1e5" is turned down here, while "12;5" passes and is left to the
    // conversion in evaluate_line.
    for (int r = 1; r < cells.size(); ++r) {
        const std::string_view text = cells[r];
        if (text_operator) {
            if (text.find('.') != std::string_view::npos) return OperatorFit::point_in_text;
        } else if (std::any_of(text.begin(), text.end(), [](unsigned char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                   })) {
            return OperatorFit::letter_in_text;
        }
    }
    return OperatorFit::fits;
}

std::string operator_refusal_text(std::string_view op, std::string_view variable) {
    return "operator " + std::string(op) + " cannot be used on variable " + std::string(variable);
}

std::vector<std::string> distinct_values(const DataTable& table, int column) {
    const TextColumn& cells = table.column(column);
    std::unordered_set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> keyed;  // lower-case key, text
    for (int r = 1; r < cells.size(); ++r) {
        std::string key = lower_ascii(std::string(cells[r]));
        // The lower-case key decides whether a text is new, but the text itself is kept as it was
        // met: "Beta", "alpha", "BETA" give "alpha", "Beta".
        if (seen.insert(key).second) keyed.emplace_back(std::move(key), cells[r]);
    }
    // No two keys are equal, so the order rests on the keys alone and the second part of a pair
    // never decides it.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> values;
    values.reserve(keyed.size());
    for (auto& [key, text] : keyed) values.push_back(std::move(text));
    return values;
}

void ExportCriteria::reset() {
    // Going through 0 x 0 drops the old cells first, so no earlier criterion can show up in the
    // fresh table.
    exportcritsGrid.resize(0, 0);
    exportcritsGrid.resize(4, 2);
    valspervarGrid.resize(0, 0);
    valspervarGrid.resize(1, 2);
    line_count_ = 0;
    value_count_ = 0;
}

void ExportCriteria::set_export_all() {
    reset();
    exportcritsGrid.set_cell(0, 1, kAllCasesLine);
    // Must follow reset(), which sets the count to 0; the negative count is what export_all()
    // tests.
    line_count_ = -1;
}

void ExportCriteria::start_line(const std::string& variable) {
    // A line chosen after "Export All" replaces the "ALL CASES" line.
    if (line_count_ < 0) exportcritsGrid.set_cell(0, 1, {});
    const int n = std::max(line_count_, 0);
    if (n > 0) valspervarGrid.set_row_count(valspervarGrid.row_count() + 1);
    line_count_ = n + 1;
    // The row of a later line is added by its combination; one is made here if it was not.
    if (exportcritsGrid.row_count() < line_count_ + 1)
        exportcritsGrid.set_row_count(line_count_ + 1);
    // Both tables need a row at index line_count_ before the cells are written. For a second line,
    // add_combination has already brought the criteria table to 3 rows, and the count table grows
    // from 2 to 3 above.
    if (valspervarGrid.row_count() < line_count_ + 1) valspervarGrid.set_row_count(line_count_ + 1);
    exportcritsGrid.set_cell(1, line_count_, variable);
    value_count_ = 0;
}

void ExportCriteria::set_operator(const std::string& variable, const std::string& op) {
    // Without a current line there is no row to write to, so the call does nothing; this also
    // covers "export all" mode.
    if (line_count_ < 1) return;
    exportcritsGrid.set_cell(1, line_count_, variable);
    exportcritsGrid.set_cell(2, line_count_, op);
}

void ExportCriteria::append_value(const std::string& variable, const std::string& op,
                                  const std::string& value) {
    if (line_count_ < 1) return;
    const int a = value_count_;
    value_count_ = a + 1;
    // The first value goes to column 3, which the 4-column table already has. The second (a = 1)
    // needs 5 columns, so column 4 is added and headed. A later line with fewer values reuses the
    // columns present.
    if (exportcritsGrid.col_count() < a + 4) {
        exportcritsGrid.set_col_count(a + 4);
        exportcritsGrid.set_cell(a + 3, 0, "OR");
    }
    set_operator(variable, op);
    exportcritsGrid.set_cell(a + 3, line_count_, value);
    // The count is stored as text next to the counter because markforexport reads it from the
    // table, for each line and not just the current one.
    valspervarGrid.set_cell(0, line_count_, std::to_string(a + 1));
}

void ExportCriteria::add_combination(const std::string& text) {
    const int n = std::max(line_count_, 0);
    // With one line the table has 2 rows, so it grows to 3 and the text lands in row 2, where
    // start_line then puts the variable. Each call adds a row, so a start_line belongs between two
    // calls.
    exportcritsGrid.set_row_count(std::max(exportcritsGrid.row_count(), n + 1) + 1);
    exportcritsGrid.set_cell(0, exportcritsGrid.row_count() - 1, text);
}

void ExportCriteria::delete_last_line() {
    const int a = line_count_;
    if (a < 1) return;
    // Column 0 is cleared too, so the combination that joined this line to the one before goes
    // with it.
    for (int c = 0; c < exportcritsGrid.col_count(); ++c) exportcritsGrid.set_cell(c, a, {});
    valspervarGrid.set_cell(0, a, "0");
    if (a > 1) {
        // Keeps rows 0 to a - 1. This also drops a row that add_combination has already made for a
        // line not yet started.
        exportcritsGrid.set_row_count(a);
        valspervarGrid.set_row_count(a);
    }
    line_count_ = a - 1;
    // Values given later go on after the values the line now last already has.
    value_count_ = std::max(value_count_of(valspervarGrid, line_count_), 0);
}

std::string mark_refusal_text(const MarkOutcome& outcome) {
    const std::string line = "criterion line " + std::to_string(outcome.line);
    switch (outcome.status) {
        case MarkStatus::marked:
            return {};
        case MarkStatus::no_lines:
            return "No criterion line was entered: choose a variable, an operator and at least "
                   "one value, or press \"Export All\".";
        case MarkStatus::no_values:
            return "The " + line +
                   " has no value: choose at least one value for it, or delete the line.";
        case MarkStatus::no_operator:
            return "The " + line + " has no operator: choose one of = <> < <= >= >.";
        case MarkStatus::unknown_variable:
            if (outcome.detail.empty()) return "The " + line + " has no variable.";
            return "The " + line + " names the variable \"" + outcome.detail +
                   "\", which is no column of the data table.";
        case MarkStatus::not_a_number:
            // The detail is already a full clause with the offending text in quotes, as
            // evaluate_line builds it.
            return "The " + line + " compares numbers, but " + outcome.detail + ".";
    }
    return {};
}

MarkOutcome markforexport(DataTable& table, const ExportCriteria& criteria) {
    const int cases = table.data_rows();
    MarkOutcome outcome;
    if (criteria.export_all()) {
        append_marks(table, kAllCasesColumn, Truth(static_cast<size_t>(cases), 1));
        outcome.marked = cases;
        return outcome;
    }

    const DataTable& grid = criteria.exportcritsGrid;
    // The rows are counted, not the lines, so a row made by add_combination whose line was never
    // started is checked as well.
    const int q = grid.row_count() - 1;
    if (criteria.line_count() < 1 || q < 1) {
        outcome.status = MarkStatus::no_lines;
        return outcome;
    }
    // Every line is checked and evaluated before any column is appended, so a refusal
    // leaves the data table as it was.
    std::vector<Truth> truth(static_cast<size_t>(q));
    // Lines are checked from the top, and within a line the variable comes first, then the
    // operator, the value count and the numbers. The outcome therefore names the first fault of
    // the first faulty line.
    for (int k = 1; k <= q; ++k) {
        const std::string_view variable = grid.cell(1, k);
        const int column = table.find_header(variable, 2);
        // The search starts at column 2, so a lower result means that no column was found.
        if (column < 2) {
            outcome = {MarkStatus::unknown_variable, k, std::string(variable)};
            return outcome;
        }
        const int op = compare_operator_index(grid.cell(2, k));
        if (op < 0) {
            outcome = {MarkStatus::no_operator, k, std::string(grid.cell(2, k))};
            return outcome;
        }
        const int m = value_count_of(criteria.valspervarGrid, k);
        if (m < 1) {
            outcome = {MarkStatus::no_values, k, {}};
            return outcome;
        }
        if (!evaluate_line(table, grid, k, m, column, op, truth[k - 1], outcome)) return outcome;
    }

    // The marks of the single lines have to be written before the folding below, which overwrites
    // and erases the truth vectors.
    for (int k = 1; k <= q; ++k) {
        append_marks(table, kCriterionColumn + std::to_string(k), truth[k - 1]);
    }
    // op[p] joins group p and group p + 1 (positions from 0 here).
    std::vector<int> ops;
    for (int k = 2; k <= q; ++k) ops.push_back(combination_rank(grid.cell(0, k)));
    for (int rank = 0; rank < static_cast<int>(kCombinationOperators.size()); ++rank) {
        size_t p = 0;
        while (p < ops.size()) {
            // An unknown combination has rank -1 and matches no pass, so it stays in ops and the
            // groups to its right never reach the front group.
            if (ops[p] != rank) {
                ++p;
                continue;
            }
            // These references are valid only until the erase below, so the result is stored in
            // the left group first.
            Truth& left = truth[p];
            const Truth& right = truth[p + 1];
            for (size_t r = 0; r < left.size(); ++r) {
                switch (rank) {
                    case 0:
                    case 2:
                        left[r] = left[r] && right[r];
                        break;
                    case 1:
                    case 3:
                        left[r] = left[r] || right[r];
                        break;
                    default:
                        // NOT joins two groups: a case stays when the left one holds and the right
                        // one does not.
                        left[r] = left[r] && !right[r];
                        break;
                }
            }
            // The right group and its operator go together, so truth keeps one entry more than
            // ops. p stays where it is because the next operator has moved into its place, which
            // gives left-to-right order among equal ranks.
            truth.erase(truth.begin() + static_cast<std::ptrdiff_t>(p) + 1);
            ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(p));
        }
    }
    append_marks(table, kExportedColumn, truth.front());
    // The logical operators store only 0 or 1, so counting the ones gives the number of exported
    // cases.
    outcome.marked = static_cast<int>(std::count(truth.front().begin(), truth.front().end(), 1));
    return outcome;
}

}  // namespace velmora
