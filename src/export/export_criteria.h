#pragma once

// The criteria of the case export: criterion lines of a variable, an operator and one or
// more alternative values, joined by combination operators, and their evaluation, which
// marks the cases to export in new columns of the data table.
//
// The lines are kept as data (CriterionLine); the criteria table that the window shows
// and the information sheet writes is made from them and never read back.

#include <array>
#include <optional>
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

// A comparison of a line, in the order of kCompareOperators; `none` while the line has
// no operator.
enum class CompareOperator { equal, not_equal, less, less_equal, greater_equal, greater, none };
// The combination joining a line to the line before, in the order (and rank) of
// kCombinationOperators; `none` on line 1 and on a line whose combination cell was
// emptied, `unknown` for a text typed by hand that is none of the five.
enum class Combination { paren_and, paren_or, and_op, or_op, not_op, none, unknown };

// The operator a text names (exactly), `none` for any other text.
CompareOperator compare_operator_of(std::string_view text);
// The text of an operator; empty for `none`.
std::string_view operator_text(CompareOperator op);
// Whether the operator compares numbers (< <= >= >) rather than texts (= <>).
bool is_numeric(CompareOperator op);
// The combination a text names (letter case ignored), `unknown` for any other text.
Combination combination_of(std::string_view text);

// Where a criterion line came from.
enum class LineOrigin {
    page,    // built with the boxes of the page "1. select cases"
    edited,  // a cell of the criteria table was typed over by hand
    file,    // read from a criteria text (velmora-cli export --criteria)
};

// One criterion line: it holds for a case when the comparison holds for at least one of
// its values.
struct CriterionLine {
    Combination combination = Combination::none;
    std::string variable;  // a data-table column header (found ignoring case)
    CompareOperator op = CompareOperator::none;
    std::vector<std::string> values;
    LineOrigin origin = LineOrigin::page;
    int source_row = 0;  // its row in the criteria text, for LineOrigin::file
    // What was typed into the combination cell when it names none of the five, shown in
    // the table as typed.
    std::string typed_combination;
    // What was typed into the operator cell when it names no operator.
    std::string typed_operator;
};

// The missing-value code of the data table (the box "missing values:", --missing): a
// case whose text is empty or the code never satisfies a numeric criterion.
class MissingCode {
  public:
    explicit MissingCode(std::string code = "-999");
    // Whether a case text is missing: blank, the code, or a number equal to the code's.
    bool is_missing(std::string_view text) const;
    // Whether a text that reads as `number` is missing (a code that is no number is
    // matched by no number text).
    bool is_missing_number(double number) const { return number_ && number == *number_; }
    const std::string& code() const { return code_; }

  private:
    std::string code_;
    std::optional<double> number_;
};

// Whether an operator suits every text of a variable's column, and the first text that
// does not suit it.
enum class OperatorFit {
    fits,
    point_in_text,  // "=" or "<>" on a column whose texts hold a point
    not_a_number,   // a numeric comparison on a column with a text that is no number
    unknown,        // `none`
};
struct OperatorCheck {
    OperatorFit fit = OperatorFit::fits;
    std::string text;  // the first case text that does not suit the operator
};
// Missing texts (MissingCode) are not looked at: they suit every operator. A text is a
// number when the program's number reader reads it (exponents too: 1.071E-6, 1.5e+05).
OperatorCheck operator_fit(const DataTable& table, int column, CompareOperator op,
                           const MissingCode& missing);
// The refusal of an operator that does not suit a variable, naming the text that blocks
// it: operator < cannot be used on variable Cq ("n.d." is no number).
std::string operator_refusal_text(CompareOperator op, std::string_view variable,
                                  const OperatorCheck& check);

// The distinct texts of a column's cases, sorted ignoring letter case; texts that differ
// only in letter case count once (the first met is kept).
std::vector<std::string> distinct_values(const DataTable& table, int column);

// The criterion lines as the page's handlers, a criteria text or hand edits build them,
// and the criteria table (`exportcritsGrid`) drawn from them: line k (from 1) in row k,
// column 0 the combination, column 1 the variable, column 2 the operator, columns 3 on
// the values; header cells of value columns from column 4 read "OR". The table has at
// least 4 columns and 2 rows; value columns stay until reset().
class ExportCriteria {
  public:
    ExportCriteria() { reset(); }

    // The lines; the last may be a row a combination started whose variable is not
    // chosen yet (see line_count()).
    const std::vector<CriterionLine>& lines() const { return lines_; }
    // Number of lines whose variable was chosen; -1 in "export all" mode.
    int line_count() const { return all_cases_ ? -1 : started_; }
    // Number of values of the current (last started) line.
    int value_count() const;
    bool export_all() const { return all_cases_; }
    // The criteria table, drawn anew on every change.
    const DataTable& exportcritsGrid() const { return grid_; }

    // No lines, a table of 4 x 2 cells.
    void reset();
    // Reset, then "export all" mode: line 1 reads "ALL CASES" and no other line exists.
    void set_export_all();
    // Starts a new line for `variable` (in the row a combination started, if any); it has
    // no operator and no values yet. Ends "export all" mode.
    void start_line(const std::string& variable, LineOrigin origin = LineOrigin::page);
    // Sets or clears (`none`) the operator of the current line.
    void set_operator(CompareOperator op);
    // Appends a value to the current line.
    void append_value(const std::string& value);
    // Starts the row of the next line with its combination.
    void add_combination(Combination combination);
    // Appends a whole line (a criteria text's). Ends "export all" mode.
    void add_line(CriterionLine line);
    // Removes the last line (and a row a combination started after it); the line before
    // becomes the current one, with its values.
    void delete_last_line();
    // A cell of the table typed over by hand: the line of row `row` takes the text as its
    // combination (not on line 1), variable, operator or value `column - 3` and becomes an
    // edited line. Cells outside the lines, and every cell in "export all" mode, take no
    // text; returns whether the cell took it.
    bool edit_cell(int column, int row, const std::string& text);

  private:
    // Draws grid_ from the lines.
    void redraw();

    std::vector<CriterionLine> lines_;
    int started_ = 0;
    bool all_cases_ = false;
    // Value columns the table has had since the last reset.
    int value_columns_ = 1;
    DataTable grid_;
};

// Why an evaluation marked nothing.
enum class MarkStatus {
    marked,
    no_lines,          // no criterion line was entered
    no_values,         // line `line` has no value
    no_operator,       // line `line` holds no operator (detail: a text typed instead)
    no_combination,    // line `line` is joined by no combination (detail: a typed text)
    unknown_variable,  // line `line` names no column of the data table (detail: the name)
    not_a_number,      // a text under a numeric operator (detail: the conversion message)
};

// What the evaluation did.
struct MarkOutcome {
    MarkStatus status = MarkStatus::marked;
    int line = 0;        // the line a refusal is about
    std::string detail;  // see MarkStatus
    int marked = 0;      // cases marked for export
    int source_row = 0;  // the line's row in its criteria text, when it came from one
};

// The message a refused evaluation shows.
std::string mark_refusal_text(const MarkOutcome& outcome);

// Evaluates the criteria for every case of `table` (included or not) and appends the
// mark columns: "criterion" + k per line with "1" where line k holds, and "exported"
// with the combined result; in "export all" mode one column "ALL cases" of "1"s. The
// combination operators are applied by rank, "(AND)" first and "NOT" last, equal ranks
// from the left. A variable is the first data-table column from column 2 whose header equals it
// ignoring case. Under a numeric operator a missing case text satisfies no value, and
// any other text that is no number refuses the marking. Every line needs a variable, an
// operator, a value and, from line 2 on, one of the five combinations: a line short of
// one refuses the whole marking, which then appends nothing.
MarkOutcome markforexport(DataTable& table, const ExportCriteria& criteria,
                          const MissingCode& missing);

}  // namespace velmora
