#include "app/excel_handlers.h"

#include <algorithm>
#include <optional>

#include "app/interface_events.h"
#include "engine/block_import.h"
#include "engine/number_text.h"
#include "engine/session_sort.h"
#include "engine/text_util.h"
#include "shell/help_pages.h"

namespace velmora {
namespace {

constexpr const char* kWarningTitle = "Warning";
constexpr const char* kInformationTitle = "Information";

// The first sheet of a new workbook, which the link finds by this name in any letter case.
constexpr const char* kNewBookSheet = "sheet1";

// The option of the save dialog that puts the cases back into their reading order.
constexpr const char* kRestoreOrder = "restore original order";

}  // namespace

std::string written_sheet(const TExcelcom& link) {
    return "sheet \"" + link.currentsheet() + "\" of " + link.currentbook();
}

Block grid_block(const DataTable& table) {
    Block block(table.row_count() + 1, table.col_count() + 1);
    for (int c = 0; c < table.col_count(); ++c) {
        for (int r = 0; r < table.row_count(); ++r) {
            block.at(r + 1, c + 1) = written_value(table.cell(c, r));
        }
    }
    return block;
}

ExcelHandlers::ExcelHandlers(Tmainform& form, SpreadsheetBackend& backend, ExcelDialogs& dialogs)
    : Excelcom(backend), form_(form), dialogs_(dialogs) {}

void ExcelHandlers::ReaddatafromExcel1Click() {
    form_.helptopic = HelpTopic::read_excel;
    form_.changed(change_help);
    Excelcom.testconnection();
    Texcelread request;
    // The dialog offers the window's code for empty cells (the settings' default before
    // any data are read).
    request.missval = form_.model.missing_code;
    if (!askread(Excelcom, dialogs_, request)) return;
    read_block(request);
}

void ExcelHandlers::read_block(const Texcelread& request, bool replay) {
    CorrectionModel& model = form_.model;
    UserInterface& ui = form_.ui();
    // The block must run forwards and hold a header row and at least one case.
    if (request.stopcol < request.startcol || request.stoprow < request.startrow) {
        ui.message_box(MessageKind::warning, kWarningTitle, kReversedRange);
        return;
    }
    if (request.stoprow == request.startrow) {
        ui.message_box(MessageKind::warning, kWarningTitle, kNoCases);
        return;
    }

    if (form_.firstexcelread) added_blocks_.clear();
    const CellRange range{request.startcol, request.stopcol, request.startrow, request.stoprow};
    const std::string block_key = lower_ascii(request.book) + '\n' + lower_ascii(request.sheet) +
                                  '\n' + range_reference(range);
    if (!added_blocks_.confirm(ui, block_key,
                               "Block " + range_reference(range) + " of sheet \"" + request.sheet +
                                   "\" in " + request.book)) {
        return;
    }

    BlockReadState state{form_.firstexcelread, form_.runcounter};
    {
        BusyCursor busy(ui);
        form_.definition.edit_misval(request.missval);
        Excelcom.activatebook(request.book);
        Excelcom.activatesheet(request.sheet);
        // The cells are read off the window's thread where the spreadsheet allows it (an
        // office may have to ask whether to wait on, which only the window can).
        const bool read_off_thread = Excelcom.reads_off_thread();
        Block cells;
        if (!read_off_thread) cells = read_active_block(Excelcom, range);
        // The block is added off the window's thread to a table of its own (a copy when it
        // is added to the one read before), which becomes the data table once the step
        // ends. Until then the window shows the old table; a refused or cancelled block
        // leaves it, and every result, as it was.
        DataTable next = state.firstexcelread ? DataTable() : model.data_table;
        std::optional<BlockReadResult> read;
        try {
            if (!ui.run_step("Reading the block…", [&] {
                    if (read_off_thread) cells = read_active_block(Excelcom, range);
                    TextBlock texts = sheet_texts(cells, date_text);
                    cells = Block();  // freed here rather than on the window's thread
                    read = add_block(next, state, texts, request.missval);
                })) {
                form_.status = "reading cancelled";
                form_.changed(change_menu);
                return;
            }
        } catch (const BlockImportError& refused) {
            ui.message_box(MessageKind::warning, kWarningTitle, refused.what());
            return;
        }
        if (form_.firstexcelread) {
            form_.updateinterface(InterfaceState::empty);
            form_.blocks_read.clear();
        }
        model.data_table = std::move(next);
        if (read->information && !(replay && *read->information == kStructureFits)) {
            ui.message_box(MessageKind::information, kInformationTitle, *read->information);
        }
    }

    form_.updateinterface(InterfaceState::data_read);
    form_.emptywarned = false;

    apply_event(form_, InterfaceEvent::read_from_workbook);
    form_.datafromrdml = false;
    form_.datafromexcel = true;

    form_.firstexcelread = state.firstexcelread;
    form_.runcounter = state.runcounter;
    added_blocks_.add(block_key, form_.runcounter);
    AnalysisBlock read;
    read.file = book_file ? book_file(request.book) : std::string();
    read.book = request.book;
    read.sheet = request.sheet;
    read.range = range_reference(range);
    read.missing_code = request.missval;
    read.first_run = form_.runcounter;
    form_.blocks_read.push_back(std::move(read));
    // A CSV file has one sheet, which its name says; a workbook's sheet is named too.
    const bool csv = lower_ascii(request.book).find(".csv") != std::string::npos;
    const std::string source = csv ? request.book : request.book + " (" + request.sheet + ")";
    form_.report_read({read_as_text(source, form_.runcounter, 1)});
    if (form_.runcounter > 1) {
        // From the second block on, "RunFC" (column 2) is the session column.
        form_.definition.sessionchoice.choose(0);
        model.sessioncolumn = 2;
    }
    form_.changed(change_all);
}

void ExcelHandlers::SavetoExcel1Click() {
    CorrectionModel& model = form_.model;
    if (!form_.confirm_results_output()) return;
    Excelcom.testconnection();
    Texcelsave request;
    request.optioncaption = kRestoreOrder;
    request.optionchecked = false;
    if (asksave(Excelcom, dialogs_, request)) {
        // A sheet that this save adds is removed again when the write fails.
        std::optional<AddedSheet> added;
        switch (request.target) {
            case SaveTarget::new_book:
                Excelcom.newbook();
                Excelcom.activatesheet(kNewBookSheet);
                break;
            case SaveTarget::new_sheet:
                Excelcom.activatebook(request.book);
                added = AddedSheet{request.book, Excelcom.newsheet()};
                break;
            case SaveTarget::sheet:
                Excelcom.activatebook(request.book);
                Excelcom.activatesheet(request.sheet);
                break;
        }
        // A write that fails (the spreadsheet closed half way) leaves the table in the
        // order it had before the action.
        std::optional<DataTable> before;
        const bool splitneeded = model.splitneeded;
        if (request.optionchecked) {
            before = model.data_table;
            // The next correction splits the sessions again, also when the sort fails.
            model.splitneeded = true;
            form_.changed(change_tables);
            restore_case_order(model.data_table, [&] { form_.ui().processmessages(); });
        }
        try {
            write_corrected_sheet(Excelcom, corrected_data_block(model, form_.today_text()),
                                  correction_info_formats(model.factor_table), request.col,
                                  request.row, added);
        } catch (...) {
            if (before) {
                model.data_table = std::move(*before);
                model.splitneeded = splitneeded;
                form_.changed(change_tables);
            }
            throw;
        }
        form_.report_written(written_sheet(Excelcom), "", true);
    }
    form_.helptopic = HelpTopic::save_excel;
    form_.changed(change_help);
}

void ExcelHandlers::RatiosToExcelButtonClick() {
    const DataTable table = form_.model.ratio_table.to_table();
    // The ratios, below the header row and right of the session column, show three
    // decimals.
    BlockFormats formats;
    if (table.row_count() > 1 && table.col_count() > 1) {
        formats.areas.push_back({CellRange{2, table.col_count(), 2, table.row_count()},
                                 std::string(factor_number_format)});
    }
    GridToExcelButtonClick(table, formats);
}

void ExcelHandlers::AmpliconsSGToExcelButtonClick() {
    GridToExcelButtonClick(form_.model.amplicon_table);
}

void ExcelHandlers::UniqueTissueSGToExcelButtonClick() {
    GridToExcelButtonClick(form_.model.tissue_table);
}

void ExcelHandlers::GridToExcelButtonClick(const DataTable& table, const BlockFormats& formats) {
    if (!form_.confirm_results_output()) return;
    Excelcom.newsheet();
    const Block block = grid_block(table);
    {
        const ExcelConnection connection(Excelcom);
        Excelcom.writeblock(1, block.columns(), 1, block.rows(), block, formats);
    }
    form_.report_written(written_sheet(Excelcom), "", false);
}

}  // namespace velmora
