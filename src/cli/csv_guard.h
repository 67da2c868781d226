#pragma once

// Texts of a CSV output that a spreadsheet opens as formulas: a cell "=HYPERLINK(...)" or
// "@SUM(A1)" in a sample name would run when the file is opened.

#include <ostream>
#include <string_view>

namespace velmora {

class DataTable;

// Whether a spreadsheet takes the text for a formula: it begins with '=', '+' or '@', or
// with '-' followed by a character that is no digit and no decimal separator. A number
// ("-5", "+1.5e3", "-0,5") never is one.
bool formula_like(std::string_view text);

// Looks for formula-like texts in every column of `table` below its header row (and in
// the headers). Without `guard`, warns on `err` once per column that holds them, with the
// count; with `guard`, puts an apostrophe before each, which spreadsheets read as "this is
// text" and do not show.
void guard_csv_texts(DataTable& table, bool guard, std::ostream& err);

}  // namespace velmora
