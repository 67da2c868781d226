/*
 * Decides by file name whether corrected data go out as a workbook, and leaves the writing itself
 * to the spreadsheet code.
 */
#include "cli/workbook_output.h"

#include "spreadsheet/corrected_block.h"
#include "spreadsheet/file_extension.h"

namespace velmora {

bool is_workbook_output(const std::string& path) {
    return lower_extension(path) == ".xlsx";
}

void write_corrected_workbook(const CorrectionModel& model, const std::string& date,
                              const std::string& path) {
    write_corrected_xlsx(model, date, path);
}

}  // namespace velmora
