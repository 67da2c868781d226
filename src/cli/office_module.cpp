#include "cli/office_module.h"

#include "calclink/calc_backend.h"
#include "cli/workbook_input.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/excelcom.h"
#include "version.h"

namespace velmora {
namespace {

TextBlock read_office_block(const std::string& office, const std::optional<std::string>& book,
                            const std::optional<std::string>& sheet, const CellRange& range) {
    CalcBackend backend(OfficeAddress::parse(office));
    TExcelcom link(backend);
    link.testconnection();
    link.connect();
    const std::string chosen_book = book ? *book : link.currentbook();
    const std::string chosen_sheet = sheet ? *sheet : link.currentsheet();
    link.disconnect();
    return read_block_texts(link, chosen_book, chosen_sheet, range, iso_date);
}

std::string write_corrected_office(const CorrectionModel& model, const std::string& date,
                                   const std::string& office,
                                   const std::optional<std::string>& book) {
    CalcBackend backend(OfficeAddress::parse(office));
    TExcelcom link(backend);
    link.testconnection();
    if (book) link.activatebook(*book);
    const std::string sheet = link.newsheet();
    const Block block = corrected_data_block(model, date);
    link.connect();
    link.writeblock(1, block.columns(), 1, block.rows(), block,
                    correction_info_formats(model.factor_table));
    // The date cell, block row 2 and column 6.
    link.setnumberformat(6, 6, 2, 2, std::string(date_cell_format));
    link.disconnect();
    return sheet;
}

}  // namespace
}  // namespace velmora

const velmora::OfficeModule* velmora_office_module() {
    static const velmora::OfficeModule module{velmora::kOfficeModuleInterface, VELMORA_VERSION,
                                              velmora::read_office_block,
                                              velmora::write_corrected_office};
    return &module;
}
