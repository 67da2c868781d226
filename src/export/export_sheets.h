#pragma once

// The export of the marked cases to new sheets of the active workbook: an information
// sheet (factors, history, criteria), a data sheet (the chosen variables of the marked
// cases) and, with coded variables, a code sheet (their code tables).

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_table.h"
#include "export/export_criteria.h"
#include "export/export_variables.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/sheet_value.h"

namespace velmora {

// The suffixes of the three sheets after the base name.
inline constexpr std::array<std::string_view, 3> kExportSheetSuffixes = {"_info", "_data", "_code"};
// The question asked before existing output sheets are replaced.
inline constexpr const char* kOverwriteQuestion = "Output sheets exist; Overwrite ?";

// The names of the information, data and code sheets of a base name, the base as XML
// text (xml_text), since the names are written into the workbook's parts.
std::array<std::string, 3> export_sheet_names(const std::string& base);
// The default base name: "FC_" + the date text, every character a sheet name cannot hold
// replaced by "-" and the whole cut to the length the suffixes leave.
std::string default_sheet_base(std::string_view date_text);
// Why the three names of a base cannot be sheet names; empty when they can.
std::string sheet_base_problem(const std::string& base);

// The information block: "FACTOR CORRECTION" and the version (F1), "data set corrected
// on" and the date text (F2), then the factor table, "correction history" and the
// history, "selected data" and the criteria table, one empty row at the end.
Block info_block(const DataTable& factor_table, const DataTable& history_table,
                 const DataTable& exportcritsGrid, const std::string& date_text);
// The data block: the headers of `columns`, then the cases whose cell in `mark_column`
// is "1", in table order.
Block data_block(const DataTable& table, const std::vector<int>& columns, int mark_column);
// The code block: the code table in full and one empty row below it.
Block code_block(const DataTable& varcodeGrid);

// How a save ended.
enum class ExportStatus {
    written,
    bad_sheet_name,   // detail: why the base name cannot name the sheets
    no_workbook,      // no workbook is open to write into
    no_variables,     // neither export nor coded variables are chosen
    stale_variable,   // detail: the name of an export entry that is no column now
    marking_refused,  // see ExportOutcome::marking
    declined,         // "No" to the overwrite question; the marks stay, nothing is written
};

struct ExportOutcome {
    ExportStatus status = ExportStatus::written;
    std::string detail;
    MarkOutcome marking;
    // The overwrite box after the save (a confirmed overwrite ticks it).
    bool overwrite = false;
    // The active workbook's sheets after the sheets were added (sheets_CB).
    std::vector<std::string> sheets;
};

// What a save needs besides the tables.
struct ExportRequest {
    std::string base;        // sheetnameEdit
    bool overwrite = false;  // overwrite_CBox
    std::string date_text;   // today in the short date format, for cell F2
    // The data table's missing-value code ("missing values:"), which no numeric criterion
    // passes.
    std::string missing = "-999";
    // Asked with kOverwriteQuestion when output sheets exist and `overwrite` is off; true
    // for Yes.
    std::function<bool(const std::string& question)> confirm_overwrite;
    // Told of the marking once its columns are appended (a window shows the count and
    // repaints); may be empty.
    std::function<void(const MarkOutcome&)> marked;
};

// The message of a save that wrote nothing; empty for a written or declined save.
std::string export_refusal_text(const ExportOutcome& outcome);

// "Save to Excel": checks the base name and the variables, marks the cases (appending the
// mark columns to `table`), deletes existing output sheets after confirmation, adds the
// sheets to the active workbook and writes the three blocks through `link`; the last
// sheet written gets the text format "@", cell F2 of the information sheet the date
// format. Spreadsheet failures throw SpreadsheetError.
ExportOutcome save_export(TExcelcom& link, DataTable& table, const DataTable& factor_table,
                          const DataTable& history_table, const ExportCriteria& criteria,
                          const ExportVariables& variables, const ExportRequest& request);

}  // namespace velmora
