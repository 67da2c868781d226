/*
 * Turns the texts given to --range and --where into a CellRange and a WhereOption, and refuses
 * column choices that leave a correction without a meaning. The parsers either return a complete
 * value or throw UsageError with the user's text quoted in the message. The range is checked for
 * form, then for the sheet's limits, then for order, so the message names the first of these that
 * fails. The column check works on options that are already parsed and compares names only.
 */
#include <algorithm>
#include <cctype>

#include "cli/cli_options.h"
#include "engine/data_table.h"
#include "engine/text_util.h"

// The values of --range and --where, which the Python module reads in the same forms.
namespace velmora {
namespace {

// One cell of a range text, such as 'H200'; false when the text has another form.
bool parse_cell(std::string_view text, int& column, int& row) {
    // Counts the leading letters, so 'H200' splits after one. The cast matters because isalpha is
    // undefined for negative char values, which bytes of accented letters can be.
    size_t letters = 0;
    while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters]))) {
        ++letters;
    }
    // Everything after the letters must be a digit, so '$H$200', 'H 200' and 'H2x' are all
    // refused.
    const std::string_view digits = text.substr(letters);
    // Three letters and seven digits reach beyond the sheet's last column and row.
    if (letters == 0 || letters > 3 || digits.empty() || digits.size() > 7 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        // Column and row are still untouched here; they are set only when the whole text fits.
        return false;
    }
    column = columnnumber(text.substr(0, letters));
    // One to seven digits, at most 9999999, fit an int, so stoi cannot throw. 'H0' passes here and
    // is refused by the row check of parse_range.
    row = std::stoi(std::string(digits));
    return true;
}

}  // namespace

CellRange parse_range(const std::string& text) {
    // Splits at the first colon; in 'A1:B2:C3' the second part is 'B2:C3', which parse_cell
    // refuses.
    const size_t colon = text.find(':');
    CellRange range;
    if (colon == std::string::npos ||
        !parse_cell(std::string_view(text).substr(0, colon), range.first_col, range.first_row) ||
        !parse_cell(std::string_view(text).substr(colon + 1), range.last_col, range.last_row)) {
        throw UsageError("--range '" + text + "' is no range: write it as A1:H200");
    }
    for (const int column : {range.first_col, range.last_col}) {
        if (column > max_sheet_columns) {
            throw UsageError("--range '" + text + "' reaches beyond the last column, " +
                             column_letters(max_sheet_columns));
        }
    }
    for (const int row : {range.first_row, range.last_row}) {
        if (row < 1 || row > max_sheet_rows) {
            throw UsageError("--range '" + text + "' names a row outside 1 to " +
                             std::to_string(max_sheet_rows));
        }
    }
    // Equal ends are allowed, so 'B2:B2' is a range of one cell, while 'B5:A9' is refused for its
    // columns.
    if (range.last_col < range.first_col || range.last_row < range.first_row) {
        throw UsageError("--range '" + text +
                         "' is reversed: its last column or row lies before its first");
    }
    return range;
}

WhereOption parse_where(const std::string& text) {
    const size_t differs = text.find("<>");
    const size_t equals = text.find('=');
    WhereOption where;
    size_t at = 0;
    size_t length = 0;
    // The operator that comes first wins and the rest belongs to the value: 'A<>x=y' means A
    // differs from 'x=y', and 'A=x<>y' means A equals 'x<>y'.
    if (differs != std::string::npos && (equals == std::string::npos || differs < equals)) {
        where.op = CriterionOp::not_equal;
        at = differs;
        length = 2;
    } else if (equals != std::string::npos) {
        where.op = CriterionOp::equal;
        at = equals;
        length = 1;
    } else {
        throw UsageError("--where '" + text + "' has no operator: write COL=TEXT or COL<>TEXT");
    }
    where.column = trim(text.substr(0, at));
    where.value = trim(text.substr(at + length));
    // Only the column is required; 'COL=' passes with an empty value.
    if (where.column.empty()) throw UsageError("--where '" + text + "' names no column");
    return where;
}

void check_correction_columns(const CliOptions& options) {
    // Column names are looked up trimmed and ignoring letter case.
    const auto same = [](const std::string& a, const std::string& b) {
        return equals_ignore_case(trim(a), trim(b));
    };
    // The session of a single RDML file is chosen once it is read.
    if (!options.session) return;
    // Whenever a session is set, the value column must be set too, as it is read here without a
    // test.
    if (same(*options.value, *options.session)) {
        throw UsageError("--value '" + *options.value +
                         "' is the session column: the values to correct need a column "
                         "of their own");
    }
    for (const std::string& condition : options.conditions) {
        if (same(condition, *options.session)) {
            throw UsageError("--condition '" + condition +
                             "' is the session column: a condition shared by no two "
                             "sessions gives no ratio");
        }
        if (same(condition, *options.value)) {
            throw UsageError("--condition '" + condition +
                             "' is the value column: the values to correct cannot be "
                             "their own condition");
        }
    }
}

}  // namespace velmora
