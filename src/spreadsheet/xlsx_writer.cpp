#include "spreadsheet/xlsx_writer.h"

#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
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

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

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

namespace {

// Appends a text as XML character data: markup characters as entities, characters that
// XML cannot hold and a text that would read as such an escape in the _xHHHH_ form that
// .xlsx readers decode.
void append_escaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(byte));
            out += escape;
        } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
                   std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                               text.begin() + static_cast<std::ptrdiff_t>(i) + 6, [](char h) {
                                   return std::isxdigit(static_cast<unsigned char>(h));
                               })) {
            out += "_x005F_";
        } else {
            out += c;
        }
    }
}

// Appends the letters of a column (1 = A, 28 = AB).
void append_column_letters(std::string& out, int col) {
    char letters[4];
    int count = 0;
    for (; col > 0; col = (col - 1) / 26)
        letters[count++] = static_cast<char>('A' + (col - 1) % 26);
    while (count > 0) out += letters[--count];
}

constexpr std::string_view xml_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view main_namespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view relationship_namespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

// The sheet's XML goes to a temporary file as it is made; at close the small parts are
// made and the archive is put together from them and that file, deflated at the fastest
// level (the sheet's XML is repetitive; higher levels cost several times the time for a
// file a little smaller).
struct XlsxRowWriter::Writer {
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::filesystem::path sheet_file;
    std::FILE* sheet = nullptr;
    std::string sheet_name;
    std::string buffer;
    std::map<std::string, int, std::less<>> formats;  // number format -> cell style index
    std::vector<std::string> format_codes;            // the codes of styles 1, 2, ...
    int last_row = 0;

    ~Writer() {
        if (sheet != nullptr) std::fclose(sheet);
        std::error_code error;
        std::filesystem::remove(sheet_file, error);
    }

    // The cell style of a number format; 0 for General. A sheet has few formats, so a
    // look through them is quicker than a map.
    int style_for(std::string_view code) {
        if (code == general_format) return 0;
        for (std::size_t i = 0; i < format_codes.size(); ++i) {
            if (format_codes[i] == code) return static_cast<int>(i) + 1;
        }
        format_codes.emplace_back(code);
        return static_cast<int>(format_codes.size());
    }

    void flush() {
        if (!buffer.empty() &&
            std::fwrite(buffer.data(), 1, buffer.size(), sheet) != buffer.size()) {
            throw SpreadsheetError("the file cannot be written (" +
                                   std::string(std::strerror(errno)) + ")");
        }
        buffer.clear();
    }

    std::string styles_part() const {
        std::string xml(xml_head);
        xml += "<styleSheet xmlns=\"" + std::string(main_namespace) + "\"><numFmts count=\"" +
               std::to_string(format_codes.size()) + "\">";
        for (std::size_t i = 0; i < format_codes.size(); ++i) {
            xml += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"";
            append_escaped(xml, format_codes[i]);
            xml += "\"/>";
        }
        xml +=
            "</numFmts><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
            "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/>"
            "</fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
            "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
            "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
            "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"" +
            std::to_string(format_codes.size() + 1) +
            "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (std::size_t i = 0; i < format_codes.size(); ++i) {
            xml += "<xf numFmtId=\"" + std::to_string(164 + i) +
                   "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                   "applyNumberFormat=\"1\"/>";
        }
        xml +=
            "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
            "builtinId=\"0\"/></cellStyles></styleSheet>";
        return xml;
    }

    std::string workbook_part() const {
        std::string xml(xml_head);
        xml += "<workbook xmlns=\"" + std::string(main_namespace) + "\" xmlns:r=\"" +
               std::string(relationship_namespace) +
               "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet "
               "name=\"";
        append_escaped(xml, sheet_name);
        xml += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        return xml;
    }

    // Puts the archive together and closes it; the sheet file must be complete.
    void write_archive() const {
        static const std::string content_types =
            std::string(xml_head) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
            "main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
            "worksheet+xml\"/><Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+"
            "xml\"/></Types>";
        static const std::string package_rels =
            std::string(xml_head) +
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
            std::string(relationship_namespace) +
            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
        static const std::string workbook_rels =
            std::string(xml_head) +
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
            std::string(relationship_namespace) +
            "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
            "Type=\"" +
            std::string(relationship_namespace) + "/styles\" Target=\"styles.xml\"/>" +
            "</Relationships>";
        const std::string workbook = workbook_part();
        const std::string styles = styles_part();

        int code = 0;
        zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (archive == nullptr) {
            throw SpreadsheetError("the file cannot be written (" + zip_error_text(code) + ")");
        }
        const auto fail = [archive] {
            const std::string reason = zip_strerror(archive);
            zip_discard(archive);
            throw SpreadsheetError("the file cannot be written (" + reason + ")");
        };
        const auto add = [&](const char* name, zip_source_t* source) {
            if (source == nullptr) fail();
            const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                fail();
            }
            if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                         1) != 0) {
                fail();
            }
        };
        const auto text = [&](const char* name, const std::string& content) {
            add(name, zip_source_buffer(archive, content.data(), content.size(), 0));
        };
        text("[Content_Types].xml", content_types);
        text("_rels/.rels", package_rels);
        text("xl/workbook.xml", workbook);
        text("xl/_rels/workbook.xml.rels", workbook_rels);
        text("xl/styles.xml", styles);
        add("xl/worksheets/sheet1.xml", zip_source_file(archive, sheet_file.c_str(), 0, -1));
        if (zip_close(archive) != 0) fail();
    }
};

XlsxRowWriter::XlsxRowWriter(const std::string& path, const std::string& sheet_name) {
    namespace fs = std::filesystem;
    const fs::path target = fs::absolute(fs::path(path)).lexically_normal();
    // Names no other writer uses: the process id and a counter.
    static std::atomic<unsigned> counter{0};
    const std::string unique =
        std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    writer_ = std::make_unique<Writer>();
    Writer& w = *writer_;
    w.target = target;
    w.temporary = target.parent_path() / ("." + target.filename().string() + "." + unique + ".tmp");
    w.sheet_file = fs::temp_directory_path() / ("velmora-sheet-" + unique + ".xml");
    w.sheet_name = sheet_name;
    if (sheet_name_problem(sheet_name) != "") {
        throw SpreadsheetError("the sheet name \"" + sheet_name + "\" cannot be written");
    }
    w.sheet = std::fopen(w.sheet_file.c_str(), "wb");
    if (w.sheet == nullptr) {
        throw SpreadsheetError("the workbook cannot be created (" +
                               std::string(std::strerror(errno)) + ")");
    }
    w.buffer += xml_head;
    w.buffer += "<worksheet xmlns=\"" + std::string(main_namespace) +
                "\"><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/>"
                "</sheetViews><sheetData>";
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
    if (row <= w.last_row || row > max_sheet_rows) {
        throw SpreadsheetError("the rows of a sheet are written in order, within the sheet");
    }
    if (values.size() > static_cast<std::size_t>(max_sheet_columns)) {
        throw SpreadsheetError("the row " + std::to_string(row) + " is wider than a sheet");
    }
    w.last_row = row;
    std::string& out = w.buffer;
    char row_text[16];
    const std::string_view row_digits(
        row_text,
        static_cast<std::size_t>(std::to_chars(row_text, row_text + 16, row).ptr - row_text));
    out += "<row r=\"";
    out += row_digits;
    out += "\">";
    char number[32];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const SheetValue& value = values[i];
        const std::string_view code = i < formats.size() ? formats[i] : general_format;
        if (value.is_empty() && code == general_format) continue;
        const int col = static_cast<int>(i) + 1;
        out += "<c r=\"";
        append_column_letters(out, col);
        out += row_digits;
        out += '"';
        const int style = w.style_for(code);
        if (style != 0) {
            out += " s=\"";
            out.append(number, std::to_chars(number, number + sizeof number, style).ptr);
            out += '"';
        }
        switch (value.kind) {
            case SheetValue::Kind::number:
            case SheetValue::Kind::date: {
                const auto [end, error] =
                    std::to_chars(number, number + sizeof number, value.number);
                out += "><v>";
                out.append(number, end);
                out += "</v></c>";
                break;
            }
            case SheetValue::Kind::text: {
                // Most texts are ASCII and need no conversion.
                const bool ascii = std::all_of(value.text.begin(), value.text.end(),
                                               [](char c) { return (c & 0x80) == 0; });
                const std::string converted = ascii ? std::string() : as_utf8(value.text);
                const std::string_view text = ascii ? std::string_view(value.text) : converted;
                // Texts longer than a cell may hold are refused, as spreadsheet programs
                // would cut them.
                if (text.size() > 32767) {
                    throw SpreadsheetError("the cell " + cell_reference(col, row) +
                                           " of the sheet \"" + w.sheet_name +
                                           "\" cannot be written (its text is longer than a "
                                           "cell may hold)");
                }
                out += " t=\"inlineStr\"><is><t";
                if (!text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                      text.find_first_of("\t\n\r") != std::string_view::npos)) {
                    out += " xml:space=\"preserve\"";
                }
                out += '>';
                append_escaped(out, text);
                out += "</t></is></c>";
                break;
            }
            case SheetValue::Kind::empty:
                out += "/>";
                break;
        }
    }
    out += "</row>";
    if (out.size() >= (std::size_t{1} << 20)) w.flush();
}

void XlsxRowWriter::close() {
    Writer& w = *writer_;
    w.buffer += "</sheetData></worksheet>";
    w.flush();
    const bool closed = std::fclose(w.sheet) == 0;
    w.sheet = nullptr;
    if (!closed) throw SpreadsheetError("the file cannot be written");
    w.write_archive();
    std::error_code error;
    std::filesystem::rename(w.temporary, w.target, error);
    if (error) throw SpreadsheetError("the file cannot be written (" + error.message() + ")");
    writer_.reset();
}

}  // namespace velmora
