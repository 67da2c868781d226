#pragma once

#include <QString>
#include <string_view>

#include "spreadsheet/sheet_value.h"

namespace velmora {

// The text a spreadsheet shows for a cell value under its number format (invariant
// form, as workbook files hold it): "General" as the program writes numbers, digit
// placeholders with grouping, fixed decimals, percent and exponent; dates and times with
// the month and day names of the default locale. Quoted literals, escapes and colour or
// locale brackets are handled; a second section formats negative numbers. Numbers use the
// process-wide decimal separator. Texts show as they are.
QString cell_display_text(const SheetValue& value, std::string_view format);

}  // namespace velmora
