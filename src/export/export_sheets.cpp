/*
 * Writes the marked cases of a data table into new sheets of the open workbook, with an
 * information sheet and, when there are coded variables, a code sheet. save_export() checks the
 * request first, then has the criteria mark the cases, replaces old output sheets if that is
 * allowed, and writes each block through the link. The block builders only read the tables, and
 * data_block() picks its rows from the mark column that the marking has just put last. Checks and
 * marking come before the first change to the workbook, so a refusal there leaves its sheets
 * alone.
 */
#include "export/export_sheets.h"

#include <algorithm>

#include "engine/number_text.h"
#include "engine/text_util.h"
#include "engine/xml_text.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

// Whether a sheet of that name is listed, letter case ignored.
bool listed(const std::vector<std::string>& sheets, const std::string& name) {
    return std::any_of(sheets.begin(), sheets.end(),
                       [&](const std::string& sheet) { return equals_ignore_case(sheet, name); });
}

// Writes a block at A1 of a sheet through the link, with the formats `formats`.
void write_sheet(TExcelcom& link, const std::string& sheet, const Block& block,
                 const BlockFormats& formats = {}) {
    // The connection object lives until the function returns and so spans both calls. writeblock()
    // is given no sheet, so the sheet has to be activated before it.
    ExcelConnection connection(link);
    link.activatesheet(sheet);
    link.writeblock(1, block.columns(), 1, block.rows(), block, formats);
}

}  // namespace

// save_export() uses these same names to find, delete and create sheets, so the text has to pass
// through xml_text() here, before any comparison.
std::array<std::string, 3> export_sheet_names(const std::string& raw_base) {
    // The names are written into the workbook's XML parts.
    const std::string base = xml_text(raw_base);
    return {base + std::string(kExportSheetSuffixes[0]),
            base + std::string(kExportSheetSuffixes[1]),
            base + std::string(kExportSheetSuffixes[2])};
}

std::string default_sheet_base(std::string_view date_text) {
    std::string base = "FC_" + std::string(date_text);
    for (char& c : base) {
        // Excel does not allow these seven characters in a sheet name; a text of "10:30" gives
        // "FC_10-30".
        if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) c = '-';
    }
    // A sheet name holds at most 31 characters, and "_info" and "_data" take five; a
    // cut never splits a UTF-8 sequence.
    constexpr size_t longest = 31 - 5;
    // `end` counts bytes and `characters` counts code points: each round takes one lead byte and
    // then its continuation bytes, so a two-byte letter uses up one of the 26 places.
    size_t end = 0;
    size_t characters = 0;
    while (end < base.size() && characters < longest) {
        ++end;
        while (end < base.size() && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) ++end;
        ++characters;
    }
    // Apostrophes are stripped after the cut, because the cut can bring one to the end, where
    // Excel does not accept it.
    base.resize(end);
    while (!base.empty() && base.back() == '\'') base.pop_back();
    return base;
}

std::string sheet_base_problem(const std::string& base) {
    if (base.empty()) return "The output sheet name is empty.";
    // All three names are checked, even if the export turns out to write no code sheet.
    for (const std::string& name : export_sheet_names(base)) {
        if (std::string problem = sheet_name_problem(name); !problem.empty()) return problem;
    }
    return {};
}

Block info_block(const DataTable& factor_table, const DataTable& history_table,
                 const DataTable& exportcritsGrid, const std::string& date_text) {
    return correction_info_block(factor_table, history_table, "selected data", exportcritsGrid, 0,
                                 date_text);
}

// Collects the marked rows first, since their number sets the size of the block. With the marks 1,
// 0, 1 the table rows 1 and 3 go to block rows 2 and 3, below the headers; with no case marked
// only the header row is left.
Block data_block(const DataTable& table, const std::vector<int>& columns, int mark_column) {
    const TextColumn& marks = table.column(mark_column);
    std::vector<int> rows;
    for (int r = 1; r < table.row_count(); ++r) {
        if (marks[r] == "1") rows.push_back(r);
    }
    Block block(static_cast<int>(rows.size()) + 1, static_cast<int>(columns.size()));
    for (size_t q = 0; q < columns.size(); ++q) {
        const TextColumn& cells = table.column(columns[q]);
        const int column = static_cast<int>(q) + 1;
        if (!cells[0].empty()) block.at(1, column) = SheetValue::of_text(std::string(cells[0]));
        for (size_t k = 0; k < rows.size(); ++k) {
            block.at(static_cast<int>(k) + 2, column) = written_value(cells[rows[k]]);
        }
    }
    return block;
}

Block code_block(const DataTable& varcodeGrid) {
    Block block(varcodeGrid.row_count() + 1, varcodeGrid.col_count());
    // Grid cells are counted from 0 and block cells from 1, so the grid's row 0 becomes block row
    // 1.
    for (int c = 0; c < varcodeGrid.col_count(); ++c) {
        for (int r = 0; r < varcodeGrid.row_count(); ++r) {
            block.at(r + 1, c + 1) = written_value(varcodeGrid.cell(c, r));
        }
    }
    return block;
}

// `written` and `declined` give an empty text: there is nothing to report.
std::string export_refusal_text(const ExportOutcome& outcome) {
    switch (outcome.status) {
        case ExportStatus::written:
        case ExportStatus::declined:
            return {};
        case ExportStatus::bad_sheet_name:
            return outcome.detail + " Please change the output sheet name.";
        case ExportStatus::no_workbook:
            return "No workbook is open to write the sheets into: open or create a workbook "
                   "first.";
        case ExportStatus::no_variables:
            return "No variable is chosen for the export: move at least one variable to "
                   "\"variables in export\".";
        case ExportStatus::stale_variable:
            return "The export variable \"" + outcome.detail +
                   "\" is no longer a column of the data table: press \"get variables\" and "
                   "choose the variables again.";
        case ExportStatus::marking_refused:
            return mark_refusal_text(outcome.marking);
    }
    return {};
}

ExportOutcome save_export(TExcelcom& link, DataTable& table, const DataTable& factor_table,
                          const DataTable& history_table, const ExportCriteria& criteria,
                          const ExportVariables& variables, const ExportRequest& request) {
    ExportOutcome outcome;
    // Turns true later if the user agrees, so the caller can see that overwriting was allowed.
    outcome.overwrite = request.overwrite;
    if (std::string problem = sheet_base_problem(request.base); !problem.empty()) {
        outcome.status = ExportStatus::bad_sheet_name;
        outcome.detail = std::move(problem);
        return outcome;
    }
    if (link.listbooks().names.empty()) {
        outcome.status = ExportStatus::no_workbook;
        return outcome;
    }
    // Looked up before the marking. The mark columns are appended at the end, so these indexes
    // stay valid.
    const std::vector<int> columns = variables.export_columns(table);
    if (columns.empty()) {
        outcome.status = ExportStatus::no_variables;
        return outcome;
    }
    for (size_t q = 0; q < columns.size(); ++q) {
        if (columns[q] < 0) {
            outcome.status = ExportStatus::stale_variable;
            // The indexes follow the exported names and then the coded ones: with three exported
            // variables, q = 4 is the coded name at index 1.
            outcome.detail = q < variables.exported.names.size()
                                 ? variables.exported.names[q]
                                 : variables.coded.names[q - variables.exported.names.size()];
            return outcome;
        }
    }

    // 1. The marking; the last column of the table is then the export mark.
    outcome.marking = markforexport(table, criteria, MissingCode(request.missing));
    // A refused marking has appended nothing, so table and workbook are both unchanged here.
    if (outcome.marking.status != MarkStatus::marked) {
        outcome.status = ExportStatus::marking_refused;
        return outcome;
    }
    // Called before the overwrite question, so the result of the marking is reported even if the
    // user then declines.
    if (request.marked) request.marked(outcome.marking);

    // 2, 3. Existing output sheets are replaced after confirmation.
    const std::vector<std::string> sheets = link.listsheets().names;
    const auto names = export_sheet_names(request.base);
    const bool coded = variables.coded.size() > 0;
    // The name of the code sheet counts too, so an old code sheet is asked about and deleted even
    // when this export writes none.
    const bool exists = std::any_of(names.begin(), names.end(),
                                    [&](const std::string& name) { return listed(sheets, name); });
    if (exists) {
        if (!outcome.overwrite) {
            // Without a callback to ask, the answer counts as no. The mark columns are already in
            // the table by then and stay there.
            if (!request.confirm_overwrite || !request.confirm_overwrite(kOverwriteQuestion)) {
                outcome.status = ExportStatus::declined;
                return outcome;
            }
            outcome.overwrite = true;
        }
        // A workbook keeps at least one sheet: when every sheet is an output sheet, a
        // fresh one is added first.
        const bool all_output =
            std::all_of(sheets.begin(), sheets.end(), [&](const std::string& sheet) {
                return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
                    return equals_ignore_case(sheet, name);
                });
            });
        // Has to come before the deletions. `sheets` was read earlier and does not list the fresh
        // sheet, which stays in the workbook.
        if (all_output) link.newsheet();
        for (const std::string& name : names) {
            if (listed(sheets, name)) link.deletesheet(name);
        }
    }

    // 4. The new sheets.
    link.newsheet(names[0]);
    link.newsheet(names[1]);
    if (coded) link.newsheet(names[2]);
    // Read after the sheets are added, so the outcome lists the new ones as well.
    outcome.sheets = link.listsheets().names;

    // 5. Information sheet.
    write_sheet(
        link, names[0],
        info_block(factor_table, history_table, criteria.exportcritsGrid(), request.date_text),
        correction_info_formats(factor_table));

    // 6, 7. Data sheet.
    std::string last_sheet = names[1];
    CellRange last;
    {
        // The last column is the final mark, "exported" or "ALL cases", only as long as nothing
        // else is appended after markforexport().
        const Block data = data_block(table, columns, table.col_count() - 1);
        write_sheet(link, last_sheet, data);
        last = {1, data.columns(), 1, data.rows()};
    }

    // 8. Code sheet.
    if (coded) {
        const Block codes = code_block(variables.varcodeGrid);
        last_sheet = names[2];
        write_sheet(link, last_sheet, codes);
        // Replaces the range of the data sheet, so the text format below goes to the code sheet
        // when there is one and to the data sheet otherwise.
        last = {1, codes.columns(), 1, codes.rows()};
    }

    // 9, 10. The text format on the sheet written last, the date format on F2.
    ExcelConnection connection(link);
    // setnumberformat() is given no sheet, so each call needs its own sheet activated just before
    // it.
    link.activatesheet(last_sheet);
    link.setnumberformat(1, last.last_col, 1, last.last_row, "@");
    link.activatesheet(names[0]);
    link.setnumberformat(6, 6, 2, 2, std::string(date_cell_format));
    return outcome;
}

}  // namespace velmora
