#pragma once

// The criteria of the case export: criterion lines of a variable, an operator and one or
// more alternative values, joined by combination operators, and their evaluation, which
// marks the cases to export in new columns of the data table.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_table.h"

namespace velmora {

// The operators of a criterion line, in the order of the operator box.
inline constexpr std::array<std::string_view, 6> kCompareOperators = {"=",  "<>", "<",
                                                                      "<=", ">=", ">"};
// The combination operators; a text's position is its evaluation rank (lower first).
inline constexpr std::array<std::string_view, 5> kCombinationOperators = {"(AND)", "(OR)", "AND",
                                                                          "OR", "NOT"};
// Line 1 of the criteria table in "export all" mode, and the mark column it gives.
inline constexpr const char* kAllCasesLine = "ALL CASES";
inline constexpr const char* kAllCasesColumn = "ALL cases";
// Header of the final mark column; the line marks are "criterion" + line number.
inline constexpr const char* kExportedColumn = "exported";
inline constexpr const char* kCriterionColumn = "criterion";

// Position of an operator text in kCompareOperators, -1 when it is none of them.
int compare_operator_index(std::string_view text);
// Rank of a combination text (its position in kCombinationOperators), -1 for any other.
int combination_rank(std::string_view text);

// Whether an operator suits every text of a variable's column.
enum class OperatorFit {
    fits,
    point_in_text,   // "=" or "<>" on a column whose texts hold a point
    letter_in_text,  // a numeric comparison on a column whose texts hold a letter A to Z
    unknown,         // not one of kCompareOperators
};
OperatorFit operator_fit(const DataTable& table, int column, std::string_view op);
// The refusal of an operator that does not suit a variable.
std::string operator_refusal_text(std::string_view op, std::string_view variable);

// The distinct texts of a column's cases, sorted ignoring letter case; texts that differ
// only in letter case count once (the first met is kept).
std::vector<std::string> distinct_values(const DataTable& table, int column);

// The criteria table and its counts. Line k (from 1) is row k of `exportcritsGrid`:
// column 0 the combination joining it to line k - 1, column 1 the variable, column 2
// the operator, columns 3 on the values. `valspervarGrid` row k holds the value count of
// line k as text (empty while the line has none).
class ExportCriteria {
  public:
    ExportCriteria() { reset(); }

    DataTable exportcritsGrid;
    DataTable valspervarGrid;

    // Number of criterion lines; -1 in "export all" mode.
    int line_count() const { return line_count_; }
    // Number of values of the current (last) line so far.
    int value_count() const { return value_count_; }
    bool export_all() const { return line_count_ < 0; }

    // Empties both tables (4 x 2 and 1 x 2) and the counts.
    void reset();
    // Reset, then "export all" mode: line 1 reads "ALL CASES".
    void set_export_all();
    // Starts a new line with `variable` in column 1; it has no values yet.
    void start_line(const std::string& variable);
    // Writes the variable and the operator into the current line.
    void set_operator(const std::string& variable, const std::string& op);
    // Appends a value to the current line (variable and operator written again); a new
    // value column gets the header "OR" from column 4 on.
    void append_value(const std::string& variable, const std::string& op, const std::string& value);
    // Adds the row of the next line and puts the combination text into its column 0.
    void add_combination(const std::string& text);
    // Empties the last line and removes its row when other lines stay; the line before
    // becomes the current one, with its values.
    void delete_last_line();

  private:
    int line_count_ = 0;
    int value_count_ = 0;
};

// Why an evaluation marked nothing.
enum class MarkStatus {
    marked,
    no_lines,          // no criterion line was entered
    no_values,         // line `line` has no value
    no_operator,       // line `line` holds no operator of kCompareOperators (detail: its text)
    unknown_variable,  // line `line` names no column of the data table (detail: the name)
    not_a_number,      // a text under a numeric operator (detail: the conversion message)
};

// What the evaluation did.
struct MarkOutcome {
    MarkStatus status = MarkStatus::marked;
    int line = 0;        // the line a refusal is about
    std::string detail;  // see MarkStatus
    int marked = 0;      // cases marked for export
};

// The message a refused evaluation shows.
std::string mark_refusal_text(const MarkOutcome& outcome);

// Evaluates the criteria for every case of `table` (included or not) and appends the
// mark columns: "criterion" + k per line with "1" where line k holds, and "exported"
// with the combined result; in "export all" mode one column "ALL cases" of "1"s. The
// combination operators are applied by rank, "(AND)" first and "NOT" last, equal ranks
// from the left; a combination that is none of the five leaves the lines after it out.
// A variable is the first data-table column from column 2 whose header equals it
// ignoring case. A refusal or conversion failure appends nothing.
MarkOutcome markforexport(DataTable& table, const ExportCriteria& criteria);

}  // namespace velmora
