#include "excel_handlers.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <numeric>

#include "block_import.h"
#include "number_text.h"
#include "ratio_method.h"

namespace velmora {
namespace {

constexpr const char* kWarningTitle = "Warning";
constexpr const char* kInformationTitle = "Information";

// The option of the save dialog that puts the cases back into their reading order.
constexpr const char* kRestoreOrder = "restore original order";

// Holds the link connected for one block transfer and releases it on every path.
class Connection {
  public:
    explicit Connection(TExcelcom& link) : link_(link) { link_.connect(); }
    ~Connection() { link_.disconnect(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

  private:
    TExcelcom& link_;
};

// A date in the C library's locale-dependent date format.
std::string c_library_date(const CivilDate& date) {
    std::tm day{};
    day.tm_year = date.year - 1900;
    day.tm_mon = date.month - 1;
    day.tm_mday = date.day;
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%x", &day);
    return std::string(text, length);
}

// A table cell as the value written into the sheet; empty cells stay empty.
SheetValue written_value(const std::string& text) {
    if (text.empty()) return {};
    return cellvalue(text);
}

// The last row or column of `count` from `first`; beyond the integers it stays at the
// largest one, which the link refuses as outside the sheet.
int last_of(int first, int count) {
    return static_cast<int>(
        std::min<long long>(static_cast<long long>(first) + count - 1, INT_MAX));
}

}  // namespace

std::string sheet_value_text(const SheetValue& value, const DateText& date_text) {
    switch (value.kind) {
        case SheetValue::Kind::empty:
            return {};
        case SheetValue::Kind::number:
            return float_to_text(value.number);
        case SheetValue::Kind::text:
            return value.text;
        case SheetValue::Kind::date:
            if (const auto date = serial_date(value.number)) {
                return date_text ? date_text(*date) : c_library_date(*date);
            }
            return float_to_text(value.number);
    }
    return {};
}

Block corrected_data_block(const CorrectionModel& model, const std::string& date) {
    const DataTable& factors = model.factorgrid;
    const DataTable& history = model.historygrid;
    const DataTable& data = model.inputgrid;
    const int fr = factors.row_count();
    const int hr = history.row_count();
    const int ir = data.row_count();
    // The title row reaches column 6 whatever the tables' widths.
    const int columns = std::max({factors.col_count(), history.col_count(), data.col_count(), 6});
    Block block(fr + hr + ir + 7, columns);
    const auto text = [&block](int row, int column, std::string value) {
        block.at(row, column) = SheetValue::of_text(std::move(value));
    };

    text(1, 1, "FACTOR CORRECTION");
    text(1, 6, "version: 2020.0");
    text(2, 1, "data set corrected on");
    text(2, 6, "'" + date);
    text(3, 1, "correction factors");
    for (int c = 0; c < factors.col_count(); ++c) {
        for (int r = 0; r < fr; ++r) block.at(r + 4, c + 1) = written_value(factors.cell(c, r));
    }
    text(fr + 5, 1, "correction history");
    for (int c = 0; c < history.col_count(); ++c) {
        for (int r = 0; r < hr; ++r) {
            block.at(fr + 6 + r, c + 1) = written_value(history.cell(c, r));
        }
    }
    text(fr + hr + 6, 1, "corrected data");
    // Column 0, the case number, is not written.
    for (int c = 1; c < data.col_count(); ++c) {
        for (int r = 0; r < ir; ++r) {
            block.at(fr + hr + 7 + r, c + 1) = written_value(data.cell(c, r));
        }
    }
    return block;
}

Block grid_block(const DataTable& table) {
    Block block(table.row_count() + 1, table.col_count() + 1);
    for (int c = 0; c < table.col_count(); ++c) {
        for (int r = 0; r < table.row_count(); ++r) {
            const std::string& cell = table.cell(c, r);
            if (!cell.empty()) block.at(r + 1, c + 1) = SheetValue::of_text(cell);
        }
    }
    return block;
}

void restore_case_order(DataTable& table, const std::function<void()>& pump) {
    const int rows = table.data_rows();
    std::vector<int> numbers(static_cast<size_t>(rows));
    for (int r = 1; r <= rows; ++r) numbers[r - 1] = text_to_int(table.cell(0, r));
    // Positions (from 0) in ascending number order, equal numbers in table order.
    std::vector<int> by_number(static_cast<size_t>(rows));
    std::iota(by_number.begin(), by_number.end(), 0);
    std::stable_sort(by_number.begin(), by_number.end(),
                     [&](int a, int b) { return numbers[a] < numbers[b]; });

    // Classes of rows: each repeated number a class of its own, each run of numbers that
    // occur once (between repeated ones) one class.
    std::vector<int> classes(static_cast<size_t>(rows));
    std::vector<bool> single_numbers;
    for (int first = 0; first < rows;) {
        int next = first + 1;
        while (next < rows && numbers[by_number[next]] == numbers[by_number[first]]) ++next;
        const bool repeated = next - first > 1;
        if (repeated || single_numbers.empty() || !single_numbers.back()) {
            single_numbers.push_back(!repeated);
        }
        for (int k = first; k < next; ++k) {
            classes[by_number[k]] = static_cast<int>(single_numbers.size()) - 1;
        }
        first = next;
    }

    std::vector<int> order = by_number;
    if (single_numbers.size() > 1 || (single_numbers.size() == 1 && !single_numbers[0])) {
        // Which of the rows with a repeated number comes first depends on the exchanges.
        // Every comparison decides by which side of a number a row lies, so sorting the
        // classes moves the repeated rows exactly as sorting the numbers does, with far
        // fewer distinct keys. The slots of a class of single numbers take its rows in
        // ascending order, as a sorted result must.
        order = exchange_sort_order(classes, pump);
        for (int k = 0; k < rows; ++k) {
            if (single_numbers[static_cast<size_t>(classes[order[k]])]) order[k] = by_number[k];
        }
    }
    for (int& row : order) ++row;
    table.permute_rows(order);
}

ExcelHandlers::ExcelHandlers(Tmainform& form, SpreadsheetBackend& backend, ExcelDialogs& dialogs)
    : Excelcom(backend, &dialogs), form_(form) {}

TextBlock ExcelHandlers::block_texts(const Block& block) const {
    TextBlock rows(static_cast<size_t>(block.rows()));
    for (int r = 1; r <= block.rows(); ++r) {
        std::vector<std::string>& cells = rows[static_cast<size_t>(r - 1)];
        cells.reserve(static_cast<size_t>(block.columns()));
        for (int c = 1; c <= block.columns(); ++c) {
            cells.push_back(sheet_value_text(block.at(r, c), date_text));
        }
    }
    return rows;
}

void ExcelHandlers::ReaddatafromExcel1Click() {
    CorrectionModel& model = form_.model;
    UserInterface& ui = form_.ui();
    form_.helptopic = 6;
    form_.changed(change_help);
    Excelcom.testconnection();
    Texcelread request;
    if (!Excelcom.askread(request)) return;
    // The block must run forwards and hold a header row and at least one case.
    if (request.stopcol < request.startcol || request.stoprow < request.startrow) {
        ui.message_box(MessageKind::warning, kWarningTitle, kReversedRange);
        return;
    }
    if (request.stoprow == request.startrow) {
        ui.message_box(MessageKind::warning, kWarningTitle, kNoCases);
        return;
    }

    if (form_.firstexcelread) form_.updateinterface(1);
    BlockReadState state{form_.firstexcelread, form_.runcounter};
    {
        BusyCursor busy(ui);
        form_.definition.edit_misval(request.missval);
        Excelcom.activatebook(request.book);
        Excelcom.activatesheet(request.sheet);
        Block block;
        {
            Connection connection(Excelcom);
            block = Excelcom.readblock(request.startcol, request.stopcol, request.startrow,
                                       request.stoprow);
        }
        try {
            const BlockReadResult result =
                add_block(model.inputgrid, state, block_texts(block), request.missval);
            if (result.information) {
                ui.message_box(MessageKind::information, kInformationTitle, *result.information);
            }
        } catch (const BlockImportError& refused) {
            ui.message_box(MessageKind::warning, kWarningTitle, refused.what());
            return;
        }
    }

    form_.updateinterface(2);
    model.emptywarned = false;

    MainMenu& menu = form_.menu;
    menu.AdddatafromExcel1.visible = true;
    menu.ReaddatafromExcel1.visible = false;
    menu.ReadRDMLData1.visible = false;
    menu.AddDataFromRDML1.visible = false;
    menu.PrepareforRDMLOuput1.visible = true;

    model.datafromrdml = false;
    model.datafromexcel = true;
    RdmlPage& rdml = form_.rdml_page;
    rdml.DetermineUniqueTissuesButton.enabled = true;
    rdml.RemoveAnnotVarButton.enabled = true;
    rdml.AnnotColsCB.enabled = true;
    rdml.MeanCalcListBoxesPanel.visible = true;
    rdml.CalcMeanSEButton.visible = true;

    form_.firstexcelread = state.firstexcelread;
    form_.runcounter = state.runcounter;
    if (form_.runcounter > 1) {
        // From the second block on, "RunFC" (column 2) is the session column.
        form_.definition.sessionchoice.choose(0);
        model.sessioncolumn = 2;
    }
    form_.changed(change_all);
}

void ExcelHandlers::SavetoExcel1Click() {
    CorrectionModel& model = form_.model;
    Excelcom.testconnection();
    Texcelsave request;
    request.optioncaption = kRestoreOrder;
    request.optionchecked = false;
    if (Excelcom.asksave(request)) {
        if (request.book == "new book") {
            Excelcom.newbook();
        } else {
            Excelcom.activatebook(request.book);
        }
        if (request.sheet == "new sheet") {
            Excelcom.newsheet();
        } else {
            Excelcom.activatesheet(request.sheet);
        }
        if (request.optionchecked) {
            // The next correction splits the sessions again, also when the sort fails.
            model.splitneeded = true;
            form_.changed(change_tables);
            restore_case_order(model.inputgrid, [&] { form_.ui().processmessages(); });
        }
        const Block block = corrected_data_block(model, form_.today_text());
        Connection connection(Excelcom);
        Excelcom.writeblock(request.col, last_of(request.col, block.columns()), request.row,
                            last_of(request.row, block.rows()), block);
        // The date cell, block row 2 and column 6.
        Excelcom.setnumberformat(request.col + 5, request.col + 5, request.row + 1, request.row + 1,
                                 std::string(date_cell_format));
    }
    form_.helptopic = 12;
    form_.changed(change_help);
}

void ExcelHandlers::RatiosToExcelButtonClick() {
    GridToExcelButtonClick(form_.model.imputatgrid);
}

void ExcelHandlers::AmpliconsSGToExcelButtonClick() {
    GridToExcelButtonClick(form_.model.AmpliconsSG);
}

void ExcelHandlers::UniqueTissueSGToExcelButtonClick() {
    GridToExcelButtonClick(form_.model.UniqueTissuesSG);
}

void ExcelHandlers::GridToExcelButtonClick(const DataTable& table) {
    Excelcom.newsheet();
    const Block block = grid_block(table);
    Connection connection(Excelcom);
    Excelcom.writeblock(1, block.columns(), 1, block.rows(), block);
}

}  // namespace velmora
