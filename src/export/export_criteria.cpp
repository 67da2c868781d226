/*
 * Holds the criterion lines of a case export, keeps the table drawn from them in step, and turns
 * them into mark columns on the data table. An accepted edit changes lines_ and started_ and ends
 * in redraw(), which rebuilds grid_ from the lines. markforexport() has evaluate_line() work out
 * one truth value per case for each line, appends the line marks, then reduces the truth vectors
 * by rank to the final column. The operator and combination enums double as indexes into the text
 * arrays, so both orders must stay the same.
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

// The default branch is ">", so the text operators and `none` must not arrive here:
// evaluate_line() handles = and <> before it calls this, and markforexport() refuses `none`.
bool holds(CompareOperator op, double x, double w) {
    switch (op) {
        case CompareOperator::less:
            return x < w;
        case CompareOperator::less_equal:
            return x <= w;
        case CompareOperator::greater_equal:
            return x >= w;
        default:
            return x > w;
    }
}

std::string not_a_number_text(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

// The truth values of line k under its operator, or a refusal in `outcome`.
bool evaluate_line(const DataTable& table, const CriterionLine& line, int k, int column,
                   const MissingCode& missing, Truth& truth, MarkOutcome& outcome) {
    // Cases are rows 1 to `cases` of a column, row 0 being the header, while truth is indexed from
    // 0: case r is truth[r - 1].
    const int cases = table.data_rows();
    const TextColumn& cells = table.column(column);
    const std::vector<std::string>& values = line.values;
    // Each case starts as 0, and that is what a missing value keeps when the numeric loop skips
    // it.
    truth.assign(static_cast<size_t>(cases), 0);
    // = and <> compare the exact texts, with no trimming and no look at the missing code: "5" and
    // "5.0" differ.
    if (!is_numeric(line.op)) {
        const bool equal = line.op == CompareOperator::equal;
        for (int r = 1; r <= cases; ++r) {
            const std::string_view x = cells[r];
            // One matching value is enough. For = that is membership in the list; for <> it means
            // differing from at least one value, so <> with "a" and "b" also holds for the text
            // "a", which differs from "b".
            truth[r - 1] = std::any_of(values.begin(), values.end(),
                                       [&](const std::string& w) { return (x == w) == equal; });
        }
        return true;
    }
    // The values are converted before any case is read, so a value that is no number refuses the
    // line even when the table has no cases.
    std::vector<double> numbers(values.size());
    for (size_t j = 0; j < values.size(); ++j) {
        if (!try_text_to_float(values[j], numbers[j])) {
            outcome = {MarkStatus::not_a_number, k, not_a_number_text(values[j]), 0,
                       line.source_row};
            return false;
        }
    }
    for (int r = 1; r <= cases; ++r) {
        const std::string_view text = cells[r];
        double x = 0;
        const bool number = try_text_to_float(text, x);
        // A missing value is no measurement: it lies on neither side of any value.
        if (number ? missing.is_missing_number(x) : missing.is_missing(text)) continue;
        // The first text that is neither missing nor a number ends the evaluation. truth is then
        // only partly filled and must not be used.
        if (!number) {
            outcome = {MarkStatus::not_a_number, k, not_a_number_text(text), 0, line.source_row};
            return false;
        }
        // With < and the values 10 and 20, a case of 15 holds through the 20.
        truth[r - 1] = std::any_of(numbers.begin(), numbers.end(),
                                   [&](double w) { return holds(line.op, x, w); });
    }
    return true;
}

// Appends a mark column of "1" and "0".
void append_marks(DataTable& table, const std::string& header, const Truth& truth) {
    // The column is added at the end, so its index is known only afterwards. save_export() relies
    // on the last mark appended being the last column.
    table.append_column(header);
    const int column = table.col_count() - 1;
    for (size_t r = 0; r < truth.size(); ++r) {
        table.set_cell(column, static_cast<int>(r) + 1, truth[r] ? "1" : "0");
    }
}

// The texts of the five combinations, then of `none` (empty).
std::string_view combination_text(Combination combination) {
    // `none` and `unknown` have the values 5 and 6, past the five texts, and give the empty text.
    // For `unknown`, redraw() shows the typed text instead.
    const auto rank = static_cast<size_t>(combination);
    return rank < kCombinationOperators.size() ? kCombinationOperators[rank] : std::string_view();
}

}  // namespace

// The position in kCompareOperators becomes the enum value: "<=" at index 3 gives less_equal.
// Spaces are not ignored, so edit_cell() trims first.
CompareOperator compare_operator_of(std::string_view text) {
    const auto* found = std::find(kCompareOperators.begin(), kCompareOperators.end(), text);
    return found == kCompareOperators.end()
               ? CompareOperator::none
               : static_cast<CompareOperator>(found - kCompareOperators.begin());
}

std::string_view operator_text(CompareOperator op) {
    const auto index = static_cast<size_t>(op);
    return index < kCompareOperators.size() ? kCompareOperators[index] : std::string_view();
}

bool is_numeric(CompareOperator op) {
    return op == CompareOperator::less || op == CompareOperator::less_equal ||
           op == CompareOperator::greater_equal || op == CompareOperator::greater;
}

// The index found is both the enum value and the rank used by markforexport(): "and" gives 2,
// "(and)" gives 0. An empty text gives `unknown`, not `none`, so edit_cell() tests for an emptied
// cell before it calls this.
Combination combination_of(std::string_view text) {
    const auto* found =
        std::find_if(kCombinationOperators.begin(), kCombinationOperators.end(),
                     [text](std::string_view name) { return equals_ignore_case(name, text); });
    return found == kCombinationOperators.end()
               ? Combination::unknown
               : static_cast<Combination>(found - kCombinationOperators.begin());
}

// The code is kept as trimmed text and, if it reads as a number, as a number too. A code such as
// "NA" leaves number_ empty.
MissingCode::MissingCode(std::string code) : code_(trim(code)) {
    double number = 0;
    if (try_text_to_float(code_, number)) number_ = number;
}

// Texts are compared first, then numbers, so under the code "-999" a cell "-999.0" is missing as
// well. A code that is no number must match in letter case.
bool MissingCode::is_missing(std::string_view text) const {
    const std::string trimmed = trim(text);
    if (trimmed.empty() || trimmed == code_) return true;
    double number = 0;
    return try_text_to_float(trimmed, number) && is_missing_number(number);
}

// Stops at the first text that does not suit the operator, which operator_refusal_text() then
// quotes. markforexport() does not call this: it makes its own number check and has no rule about
// points.
OperatorCheck operator_fit(const DataTable& table, int column, CompareOperator op,
                           const MissingCode& missing) {
    if (op == CompareOperator::none) return {OperatorFit::unknown, {}};
    const TextColumn& cells = table.column(column);
    for (int r = 1; r < cells.size(); ++r) {
        const std::string_view text = cells[r];
        if (missing.is_missing(text)) continue;
        if (!is_numeric(op)) {
            // As texts "1.5" and "1.50" are different, so one point anywhere in the column makes =
            // and <> unsuitable for it.
            if (text.find('.') != std::string_view::npos) {
                return {OperatorFit::point_in_text, std::string(text)};
            }
        } else if (double number = 0; !try_text_to_float(text, number)) {
            return {OperatorFit::not_a_number, std::string(text)};
        }
    }
    return {OperatorFit::fits, {}};
}

std::string operator_refusal_text(CompareOperator op, std::string_view variable,
                                  const OperatorCheck& check) {
    std::string text = "operator " + std::string(operator_text(op)) +
                       " cannot be used on variable " + std::string(variable);
    if (check.fit == OperatorFit::point_in_text) {
        text += " (\"" + check.text + "\" holds a point)";
    } else if (check.fit == OperatorFit::not_a_number) {
        text += " (\"" + check.text + "\" is no number)";
    }
    return text;
}

// The lower-case key decides both what is a repeat and the order: the cells "b", "A", "a" give
// "A", "b". Missing texts are listed like the others.
std::vector<std::string> distinct_values(const DataTable& table, int column) {
    const TextColumn& cells = table.column(column);
    std::unordered_set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> keyed;  // lower-case key, text
    for (int r = 1; r < cells.size(); ++r) {
        std::string key = lower_ascii(std::string(cells[r]));
        if (seen.insert(key).second) keyed.emplace_back(std::move(key), cells[r]);
    }
    // No key occurs twice, so the original spelling never decides the order.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> values;
    values.reserve(keyed.size());
    for (auto& [key, text] : keyed) values.push_back(std::move(text));
    return values;
}

int ExportCriteria::value_count() const {
    if (all_cases_ || started_ < 1) return 0;
    return static_cast<int>(lines_[static_cast<size_t>(started_ - 1)].values.size());
}

void ExportCriteria::reset() {
    lines_.clear();
    started_ = 0;
    all_cases_ = false;
    // redraw() only widens the table, so this is the one place where it becomes narrow again.
    value_columns_ = 1;
    redraw();
}

void ExportCriteria::set_export_all() {
    reset();
    // Set after reset(), which clears the flag, and followed by a second drawing that shows it.
    all_cases_ = true;
    redraw();
}

void ExportCriteria::start_line(const std::string& variable, LineOrigin origin) {
    all_cases_ = false;
    // The row of a later line is added by its combination; one is made here if it was not.
    if (static_cast<int>(lines_.size()) == started_) lines_.emplace_back();
    // lines_ holds either started_ lines or one more, the pending row of a combination. Index
    // started_ is therefore that row or the one just made, and a pending row keeps its
    // combination.
    CriterionLine& line = lines_[static_cast<size_t>(started_)];
    line.variable = variable;
    line.origin = origin;
    ++started_;
    redraw();
}

void ExportCriteria::set_operator(CompareOperator op) {
    if (all_cases_ || started_ < 1) return;
    CriterionLine& line = lines_[static_cast<size_t>(started_ - 1)];
    line.op = op;
    // A typed text left here would reappear in the table when `op` is `none`.
    line.typed_operator.clear();
    redraw();
}

void ExportCriteria::append_value(const std::string& value) {
    if (all_cases_ || started_ < 1) return;
    lines_[static_cast<size_t>(started_ - 1)].values.push_back(value);
    redraw();
}

// The new row is in lines_ but not counted in started_, so set_operator() and append_value() go on
// changing the line before it until start_line() takes the row over.
void ExportCriteria::add_combination(Combination combination) {
    if (all_cases_) return;
    CriterionLine line;
    line.combination = combination;
    // A combination chosen again before its line was started replaces the first.
    if (static_cast<int>(lines_.size()) > started_) lines_.pop_back();
    lines_.push_back(std::move(line));
    redraw();
}

void ExportCriteria::add_line(CriterionLine line) {
    all_cases_ = false;
    // A pending row is dropped, not filled, because the added line brings its own combination.
    if (static_cast<int>(lines_.size()) > started_) lines_.pop_back();
    lines_.push_back(std::move(line));
    started_ = static_cast<int>(lines_.size());
    redraw();
}

void ExportCriteria::delete_last_line() {
    if (all_cases_ || started_ < 1) return;
    --started_;
    // The last started line and a pending row both lie past the new started_, so one resize
    // removes them.
    lines_.resize(static_cast<size_t>(started_));
    redraw();
}

bool ExportCriteria::edit_cell(int column, int row, const std::string& text) {
    // A pending row can be edited too, but that does not make it a started line.
    if (all_cases_ || column < 0 || row < 1 || row > static_cast<int>(lines_.size())) return false;
    CriterionLine& line = lines_[static_cast<size_t>(row - 1)];
    if (column == 0) {
        // Line 1 is joined to nothing.
        if (row == 1) return false;
        const std::string typed = trim(text);
        line.combination = typed.empty() ? Combination::none : combination_of(typed);
        // Kept only while it names no combination, for redraw() to show and a refusal to quote.
        line.typed_combination = line.combination == Combination::unknown ? typed : std::string();
    } else if (column == 1) {
        line.variable = trim(text);
    } else if (column == 2) {
        const std::string typed = trim(text);
        line.op = compare_operator_of(typed);
        line.typed_operator = line.op == CompareOperator::none ? typed : std::string();
    } else {
        // A value typed past the end fills the gap with empty ones: column 5 on a line with one
        // value gives three values. Such a gap stays, since only empty values at the end are
        // removed.
        const auto at = static_cast<size_t>(column - 3);
        if (line.values.size() <= at) line.values.resize(at + 1);
        line.values[at] = text;
        // Emptied cells at the end leave the line with fewer values.
        while (!line.values.empty() && line.values.back().empty()) line.values.pop_back();
    }
    // source_row is left alone, so a refusal still names the file row of a line that was read from
    // a file and then edited.
    line.origin = LineOrigin::edited;
    redraw();
    return true;
}

void ExportCriteria::redraw() {
    for (const CriterionLine& line : lines_) {
        value_columns_ = std::max(value_columns_, static_cast<int>(line.values.size()));
    }
    const int columns = 3 + value_columns_;
    // Emptied first because cells beyond a line's last value are not written below and must not
    // show old text.
    grid_.resize(0, 0);
    grid_.resize(columns, 1 + std::max<int>(1, static_cast<int>(lines_.size())));
    for (int c = 4; c < columns; ++c) grid_.set_cell(c, 0, "OR");
    if (all_cases_) grid_.set_cell(0, 1, kAllCasesLine);
    for (size_t k = 0; k < lines_.size(); ++k) {
        const CriterionLine& line = lines_[k];
        const int row = static_cast<int>(k) + 1;
        grid_.set_cell(0, row,
                       line.combination == Combination::unknown
                           ? std::string_view(line.typed_combination)
                           : combination_text(line.combination));
        grid_.set_cell(1, row, line.variable);
        grid_.set_cell(2, row,
                       line.op == CompareOperator::none ? std::string_view(line.typed_operator)
                                                        : operator_text(line.op));
        for (size_t j = 0; j < line.values.size(); ++j) {
            grid_.set_cell(3 + static_cast<int>(j), row, line.values[j]);
        }
    }
}

// An empty detail selects the wording that quotes nothing.
std::string mark_refusal_text(const MarkOutcome& outcome) {
    std::string line = "criterion line " + std::to_string(outcome.line);
    // A line read from a criteria file is found there by its row.
    if (outcome.source_row > 0) {
        line += " (line " + std::to_string(outcome.source_row) + " of the criteria file)";
    }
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
            if (!outcome.detail.empty()) {
                return "The " + line + " has no operator (\"" + outcome.detail +
                       "\" is none): choose one of = <> < <= >= >.";
            }
            return "The " + line + " has no operator: choose one of = <> < <= >= >.";
        case MarkStatus::no_combination:
            if (!outcome.detail.empty()) {
                return "The " + line + " is joined to the line before by \"" + outcome.detail +
                       "\", which is no combination operator: use one of (AND) (OR) AND OR NOT.";
            }
            return "The " + line +
                   " is joined to the line before by no combination operator: use one of (AND) "
                   "(OR) AND OR NOT.";
        case MarkStatus::unknown_variable:
            if (outcome.detail.empty()) return "The " + line + " has no variable.";
            return "The " + line + " names the variable \"" + outcome.detail +
                   "\", which is no column of the data table.";
        case MarkStatus::not_a_number:
            // The detail is a finished clause from not_a_number_text(), so it is put in without
            // quotes.
            return "The " + line + " compares numbers, but " + outcome.detail + ".";
    }
    return {};
}

MarkOutcome markforexport(DataTable& table, const ExportCriteria& criteria,
                          const MissingCode& missing) {
    const int cases = table.data_rows();
    MarkOutcome outcome;
    if (criteria.export_all()) {
        append_marks(table, kAllCasesColumn, Truth(static_cast<size_t>(cases), 1));
        outcome.marked = cases;
        return outcome;
    }

    const std::vector<CriterionLine>& lines = criteria.lines();
    // A pending row alone counts as no line. Past this test `lines` is not empty, which
    // truth.front() below needs.
    if (criteria.line_count() < 1) {
        outcome.status = MarkStatus::no_lines;
        return outcome;
    }
    // Every line is checked and evaluated before any column is appended, so a refusal
    // leaves the data table as it was.
    std::vector<Truth> truth(lines.size());
    // This loop includes a pending row, so a combination whose variable is still empty refuses the
    // marking.
    for (size_t i = 0; i < lines.size(); ++i) {
        const CriterionLine& line = lines[i];
        const int k = static_cast<int>(i) + 1;
        const auto refuse = [&](MarkStatus status, std::string detail) {
            outcome = {status, k, std::move(detail), 0, line.source_row};
            return outcome;
        };
        // A line joined by no known combination would leave itself and the lines after it
        // out of the result, exporting cases they were meant to hold back.
        if (k > 1 &&
            (line.combination == Combination::none || line.combination == Combination::unknown)) {
            return refuse(MarkStatus::no_combination, line.typed_combination);
        }
        const int column = table.find_header(line.variable, 2);
        // The test for an empty name keeps a blank variable from being matched to a column with a
        // blank header.
        if (line.variable.empty() || column < 2) {
            return refuse(MarkStatus::unknown_variable, line.variable);
        }
        if (line.op == CompareOperator::none) {
            return refuse(MarkStatus::no_operator, line.typed_operator);
        }
        if (line.values.empty()) return refuse(MarkStatus::no_values, {});
        if (!evaluate_line(table, line, k, column, missing, truth[i], outcome)) return outcome;
    }

    // Written before the reduction, which overwrites the truth vectors in place.
    for (size_t i = 0; i < lines.size(); ++i) {
        append_marks(table, kCriterionColumn + std::to_string(i + 1), truth[i]);
    }
    // ops[p] joins group p and group p + 1; its value is its rank.
    std::vector<int> ops;
    for (size_t i = 1; i < lines.size(); ++i) ops.push_back(static_cast<int>(lines[i].combination));
    // For A OR B (AND) C NOT D the ranks are 3, 0, 4: B and C are joined first, then A or that
    // group, and D is excluded last. A NOT B OR C therefore means A and not (B or C).
    for (int rank = 0; rank < static_cast<int>(kCombinationOperators.size()); ++rank) {
        size_t p = 0;
        while (p < ops.size()) {
            if (ops[p] != rank) {
                ++p;
                continue;
            }
            // The right group is folded into the left one and removed with its operator. p stays,
            // as the next operator has moved there, so A NOT B NOT C drops B from A, then C.
            Truth& left = truth[p];
            const Truth& right = truth[p + 1];
            for (size_t r = 0; r < left.size(); ++r) {
                switch (static_cast<Combination>(rank)) {
                    case Combination::paren_and:
                    case Combination::and_op:
                        left[r] = left[r] && right[r];
                        break;
                    case Combination::paren_or:
                    case Combination::or_op:
                        left[r] = left[r] || right[r];
                        break;
                    default:
                        left[r] = left[r] && !right[r];
                        break;
                }
            }
            truth.erase(truth.begin() + static_cast<std::ptrdiff_t>(p) + 1);
            ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(p));
        }
    }
    append_marks(table, kExportedColumn, truth.front());
    // Truth values are stored as 0 or 1, so counting the 1s counts the cases.
    outcome.marked = static_cast<int>(std::count(truth.front().begin(), truth.front().end(), 1));
    return outcome;
}

}  // namespace velmora
