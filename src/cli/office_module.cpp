/*
 * Offers the office link as a table of function pointers behind a single C entry point, so that
 * the program can use the link without being linked to it. Reading and writing each build a
 * backend of their own for the one call, while the window receives a backend it owns and hands
 * back to open documents.
 */
#include "cli/office_module.h"

#include "calclink/calc_backend.h"
#include "cli/workbook_input.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/excelcom.h"
#include "version.h"

namespace velmora {
namespace {

TextBlock read_office_block(const std::string& office, const std::optional<std::string>& open,
                            const std::optional<std::string>& book,
                            const std::optional<std::string>& sheet,
                            const std::optional<CellRange>& range) {
    CalcBackend backend(OfficeAddress::parse(office));
    TExcelcom link(backend);
    link.testconnection();
    std::optional<std::string> chosen_book = book;
    // An explicit `book` wins: with both given the file is still opened, but `book` is the
    // document read.
    if (open) {
        const std::string opened = backend.open_document(*open);
        if (!chosen_book) chosen_book = opened;
    }
    const SheetRead read = backend.read_sheet(chosen_book, sheet, range);
    backend.release();
    return sheet_texts(read.block, iso_date);
}

std::string write_corrected_office(const CorrectionModel& model, const std::string& date,
                                   const std::string& office,
                                   const std::optional<std::string>& book) {
    CalcBackend backend(OfficeAddress::parse(office));
    TExcelcom link(backend);
    link.testconnection();
    if (book) link.activatebook(*book);
    const std::string sheet = link.newsheet();
    // Asked after activatebook and newsheet, so the pair names the document that got the sheet;
    // write_corrected_sheet needs it to remove the sheet after a failed write.
    const AddedSheet added{link.currentbook(), sheet};
    write_corrected_sheet(link, corrected_data_block(model, date),
                          correction_info_formats(model.factor_table), 1, 1, added);
    return sheet;
}

std::unique_ptr<SpreadsheetBackend> window_backend(const OfficeAddress& address,
                                                   std::chrono::milliseconds ask_after,
                                                   CalcBackend::KeepWaiting keep_waiting,
                                                   std::function<void()> pump) {
    auto backend = std::make_unique<CalcBackend>(address);
    backend->set_patience(ask_after, std::move(keep_waiting), std::move(pump));
    return backend;
}

std::string open_window_document(SpreadsheetBackend& backend, const std::string& path) {
    // The cast is unchecked: a backend of another type than window_backend makes would be
    // undefined behaviour here.
    return static_cast<CalcBackend&>(backend).open_document(path);
}

}  // namespace
}  // namespace velmora

const velmora::OfficeModule* velmora_office_module() {
    // The members are filled by position, so their order must follow OfficeModule; static storage
    // keeps the returned pointer valid after the call.
    static const velmora::OfficeModule module{
        velmora::kOfficeModuleInterface, VELMORA_VERSION,         velmora::read_office_block,
        velmora::write_corrected_office, velmora::window_backend, velmora::open_window_document};
    return &module;
}
