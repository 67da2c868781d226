#include "spreadsheet/xlsx_writer.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <atomic>
#include <filesystem>
#include <map>

#include "engine/text_util.h"

namespace velmora {
namespace {

// Owns the libxlsxwriter workbook until it is closed; a workbook left open is closed on
// the way out so that its temporary files go.
class WriterWorkbook {
  public:
    explicit WriterWorkbook(const std::string& path) {
        lxw_workbook_options options = {};
        // Rows go out in order, so the sheets need not be held in memory.
        options.constant_memory = LXW_TRUE;
        workbook_ = workbook_new_opt(path.c_str(), &options);
        if (workbook_ == nullptr) throw SpreadsheetError("the workbook cannot be created");
    }
    ~WriterWorkbook() {
        if (workbook_ != nullptr) workbook_close(workbook_);
    }
    WriterWorkbook(const WriterWorkbook&) = delete;
    WriterWorkbook& operator=(const WriterWorkbook&) = delete;

    lxw_workbook* get() const { return workbook_; }

    void close() {
        const lxw_error error = workbook_close(workbook_);
        workbook_ = nullptr;
        if (error != LXW_NO_ERROR) {
            throw SpreadsheetError(std::string("the file cannot be written (") +
                                   lxw_strerror(error) + ")");
        }
    }

  private:
    lxw_workbook* workbook_ = nullptr;
};

void check(lxw_error error, const std::string& sheet, int col, int row) {
    if (error != LXW_NO_ERROR) {
        throw SpreadsheetError("the cell " + cell_reference(col, row) + " of the sheet \"" + sheet +
                               "\" cannot be written (" + lxw_strerror(error) + ")");
    }
}

}  // namespace

void write_xlsx(const Workbook& workbook, const std::string& path) {
    WriterWorkbook writer(path);
    std::map<std::string, lxw_format*> formats;
    // The format object of a number format; none for General.
    const auto format_for = [&](const std::string& code) -> lxw_format* {
        if (code == general_format) return nullptr;
        const auto found = formats.find(code);
        if (found != formats.end()) return found->second;
        lxw_format* format = workbook_add_format(writer.get());
        if (format == nullptr)
            throw SpreadsheetError("the number format \"" + code + "\" cannot be added");
        format_set_num_format(format, code.c_str());
        formats.emplace(code, format);
        return format;
    };

    for (int index = 0; index < workbook.sheet_count(); ++index) {
        const Sheet& sheet = workbook.sheet(index);
        lxw_worksheet* worksheet = workbook_add_worksheet(writer.get(), sheet.name().c_str());
        if (worksheet == nullptr) {
            throw SpreadsheetError("the sheet name \"" + sheet.name() + "\" cannot be written");
        }
        if (index == workbook.active_sheet_index()) worksheet_activate(worksheet);
        for (int row = 1; row <= sheet.stored_rows(); ++row) {
            for (const Sheet::Cell& cell : sheet.row_cells(row)) {
                lxw_format* format = format_for(sheet.format_text(cell.format));
                const auto r = static_cast<lxw_row_t>(row - 1);
                const auto c = static_cast<lxw_col_t>(cell.col - 1);
                switch (cell.kind) {
                    case SheetValue::Kind::number:
                        check(worksheet_write_number(worksheet, r, c, cell.number, format),
                              sheet.name(), cell.col, row);
                        break;
                    case SheetValue::Kind::text:
                        check(worksheet_write_string(worksheet, r, c, as_utf8(cell.text).c_str(),
                                                     format),
                              sheet.name(), cell.col, row);
                        break;
                    default:
                        if (format != nullptr) {
                            check(worksheet_write_blank(worksheet, r, c, format), sheet.name(),
                                  cell.col, row);
                        }
                        break;
                }
            }
        }
    }
    writer.close();
}

struct XlsxRowWriter::Writer {
    std::filesystem::path target;
    std::filesystem::path temporary;
    WriterWorkbook workbook;
    lxw_worksheet* worksheet = nullptr;
    std::string sheet_name;
    std::map<std::string, lxw_format*, std::less<>> formats;
    int last_row = 0;

    Writer(std::filesystem::path target_path, std::filesystem::path temporary_path)
        : target(std::move(target_path)),
          temporary(std::move(temporary_path)),
          workbook(temporary.string()) {}

    // The format object of a number format; none for General.
    lxw_format* format_for(std::string_view code) {
        if (code == general_format) return nullptr;
        const auto found = formats.find(code);
        if (found != formats.end()) return found->second;
        lxw_format* format = workbook_add_format(workbook.get());
        const std::string text(code);
        if (format == nullptr)
            throw SpreadsheetError("the number format \"" + text + "\" cannot be added");
        format_set_num_format(format, text.c_str());
        formats.emplace(text, format);
        return format;
    }
};

XlsxRowWriter::XlsxRowWriter(const std::string& path, const std::string& sheet_name) {
    namespace fs = std::filesystem;
    const fs::path target = fs::absolute(fs::path(path)).lexically_normal();
    // A name no other writer uses: the process id and a counter.
    static std::atomic<unsigned> counter{0};
    const fs::path temporary =
        target.parent_path() /
        ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1)) + ".tmp");
    writer_ = std::make_unique<Writer>(target, temporary);
    writer_->sheet_name = sheet_name;
    writer_->worksheet = workbook_add_worksheet(writer_->workbook.get(), sheet_name.c_str());
    if (writer_->worksheet == nullptr) {
        throw SpreadsheetError("the sheet name \"" + sheet_name + "\" cannot be written");
    }
    worksheet_activate(writer_->worksheet);
}

XlsxRowWriter::~XlsxRowWriter() {
    if (writer_ == nullptr) return;
    const std::filesystem::path temporary = writer_->temporary;
    writer_.reset();
    std::error_code error;
    std::filesystem::remove(temporary, error);
}

void XlsxRowWriter::write_row(int row, const std::vector<SheetValue>& values,
                              const std::vector<std::string_view>& formats) {
    Writer& w = *writer_;
    if (row <= w.last_row) throw SpreadsheetError("the rows of a sheet are written in order");
    w.last_row = row;
    const auto r = static_cast<lxw_row_t>(row - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const SheetValue& value = values[i];
        const std::string_view code = i < formats.size() ? formats[i] : general_format;
        if (value.is_empty() && code == general_format) continue;
        lxw_format* format = w.format_for(code);
        const auto c = static_cast<lxw_col_t>(i);
        const int col = static_cast<int>(i) + 1;
        switch (value.kind) {
            case SheetValue::Kind::number:
            case SheetValue::Kind::date:
                check(worksheet_write_number(w.worksheet, r, c, value.number, format), w.sheet_name,
                      col, row);
                break;
            case SheetValue::Kind::text:
                check(
                    worksheet_write_string(w.worksheet, r, c, as_utf8(value.text).c_str(), format),
                    w.sheet_name, col, row);
                break;
            case SheetValue::Kind::empty:
                check(worksheet_write_blank(w.worksheet, r, c, format), w.sheet_name, col, row);
                break;
        }
    }
}

void XlsxRowWriter::close() {
    writer_->workbook.close();
    std::error_code error;
    std::filesystem::rename(writer_->temporary, writer_->target, error);
    if (error) throw SpreadsheetError("the file cannot be written (" + error.message() + ")");
    writer_.reset();
}

}  // namespace velmora
