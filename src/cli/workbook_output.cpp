#include "cli/workbook_output.h"

#include "spreadsheet/corrected_block.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/file_extension.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {

bool is_workbook_output(const std::string& path) {
    return lower_extension(path) == ".xlsx";
}

void write_corrected_workbook(const CorrectionModel& model, const std::string& date,
                              const std::string& path) {
    // Written through the spreadsheet link as the window's save writes into a new book.
    WorkbookStore store;
    StoreBackend backend(store);
    TExcelcom link(backend);
    link.newbook();
    Workbook& book = *store.active_workbook();
    link.activatesheet(book.sheet(0).name());
    const Block block = corrected_data_block(model, date);
    link.connect();
    link.writeblock(1, block.columns(), 1, block.rows(), block);
    // The date cell, block row 2 and column 6.
    link.setnumberformat(6, 6, 2, 2, std::string(date_cell_format));
    link.disconnect();
    // A new workbook comes from no file, so there is no source to confirm replacing.
    store.save_as_xlsx(book, path, {});
}

}  // namespace velmora
