#pragma once

// The link to a running LibreOffice Calc needs the office's UNO runtime, so velmora-cli
// keeps it in a module of its own (velmora_office.so) that it loads only for --office: a
// correction of files loads no UNO library, and the office's library folder is in the
// module's search path only, not in the program's. The window loads the same module when
// the user first turns to the office (gui/office_link.h).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "calclink/calc_backend.h"
#include "engine/block_import.h"
#include "engine/correction_model.h"
#include "spreadsheet/sheet_value.h"

namespace velmora {

// What the office module offers; its functions throw SpreadsheetError.
struct OfficeModule {
    // The layout of this structure; a module of another build is refused.
    int interface = 0;
    const char* version = nullptr;  // VELMORA_VERSION of the module's build
    // Reads a block from a running office at `office` (a pipe name or a port): the
    // document `book` (else the file `open` when given, which is opened in the office
    // first, else the active document), its sheet `sheet` (else that document's active
    // sheet), the cells of `range` (else the sheet's used range), activating nothing;
    // cells become texts as read_workbook_block makes them. Fails with "first start
    // LibreOffice Calc" and how to start the office when none answers.
    TextBlock (*read_block)(const std::string& office, const std::optional<std::string>& open,
                            const std::optional<std::string>& book,
                            const std::optional<std::string>& sheet,
                            const std::optional<CellRange>& range) = nullptr;
    // Writes the corrected data as "Save corrected N0 to &Excel" lays them out into a new
    // sheet of the office's document `book` (else the active one), at A1, as
    // write_corrected_sheet does: a failed write removes the sheet again where it can.
    // Returns the new sheet's name.
    std::string (*write_corrected)(const CorrectionModel& model, const std::string& date,
                                   const std::string& office,
                                   const std::optional<std::string>& book) = nullptr;
    // The window's link: a CalcBackend at `address` with the patience of
    // CalcBackend::set_patience.
    std::unique_ptr<SpreadsheetBackend> (*window_backend)(const OfficeAddress& address,
                                                          std::chrono::milliseconds ask_after,
                                                          CalcBackend::KeepWaiting keep_waiting,
                                                          std::function<void()> pump) = nullptr;
    // CalcBackend::open_document of a backend that window_backend made.
    std::string (*open_document)(SpreadsheetBackend& backend, const std::string& path) = nullptr;
};

// The module's entry point, looked up by this name, and the layout it returns.
inline constexpr const char* kOfficeModuleEntry = "velmora_office_module";
inline constexpr int kOfficeModuleInterface = 2;

}  // namespace velmora

extern "C" const velmora::OfficeModule* velmora_office_module();
