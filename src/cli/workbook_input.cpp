/*
 * Turns one sheet of a workbook file into the text block that the import takes. is_workbook_input
 * decides by name and leading bytes whether a path goes this way; read_workbook_block then opens
 * the file in a store of its own, settles sheet and range, and reads the cells through a link on
 * that store.
 */
#include "cli/workbook_input.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "engine/data_table.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/file_extension.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

// The signature of a zip archive's first local file header.
bool starts_as_zip(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened or is shorter than four bytes fails the read and counts as no
    // archive.
    char head[4] = {};
    return in.read(head, sizeof head) && std::string_view(head, sizeof head) == "PK\x03\x04";
}

std::string sheet_list(const Workbook& workbook) {
    std::string names;
    for (int i = 0; i < workbook.sheet_count(); ++i) {
        if (i > 0) names += ", ";
        names += "'" + workbook.sheet(i).name() + "'";
    }
    return names;
}

}  // namespace

CivilDate today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool is_workbook_input(const std::string& path) {
    const std::string extension = lower_extension(path);
    if (extension == ".xlsx" || extension == ".ods") return true;
    return extension != ".csv" && starts_as_zip(path);
}

TextBlock read_workbook_block(const std::string& path, const std::optional<std::string>& sheet,
                              const std::optional<CellRange>& range) {
    WorkbookStore store;
    Workbook& workbook = store.open_file(path);
    const int index = sheet ? workbook.sheet_index(*sheet) : 0;
    if (index < 0) {
        throw SpreadsheetError(path + ": no sheet is named '" + *sheet + "'; the sheets are " +
                               sheet_list(workbook));
    }
    const Sheet& chosen = workbook.sheet(index);
    const std::optional<CellRange> used = chosen.used_range();
    // A given range is read even when the sheet has no used range; only the default block needs
    // one, so *used below holds a value.
    if (!range && !used) {
        throw SpreadsheetError(path + ": sheet '" + chosen.name() + "' holds no values");
    }

    // The block is read as the window reads it, through the spreadsheet link, and without
    // a range from where the read dialog would offer it.
    StoreBackend backend(store);
    TExcelcom link(backend);
    try {
        CellRange block_range;
        if (range) {
            block_range = *range;
        } else {
            // default_read_range gets just the link and the used range, so book and sheet are made
            // active first.
            link.activatebook(workbook.name());
            link.activatesheet(chosen.name());
            block_range = default_read_range(link, *used);
        }
        return read_block_texts(link, workbook.name(), chosen.name(), block_range, iso_date);
    } catch (const SpreadsheetError& e) {
        throw SpreadsheetError(path + ": " + e.what());
    }
}

}  // namespace velmora
