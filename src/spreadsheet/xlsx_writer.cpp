#include "spreadsheet/xlsx_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/parallel.h"
#include "engine/replaced_file.h"
#include "engine/xml_text.h"

namespace velmora {
namespace {

// Appends a text as XML character data: markup characters as entities, characters that
// XML cannot hold and a text that would read as such an escape in the _xHHHH_ form that
// .xlsx readers decode.
void append_escaped(std::string& out, std::string_view text) {
    // The characters that may need more than themselves.
    const auto plain = [](char c) {
        return c != '&' && c != '<' && c != '>' && c != '"' && c != '_' &&
               (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r');
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t end = i;
        while (end < text.size() && plain(text[end])) ++end;
        out.append(text.substr(i, end - i));
        i = end;
        if (i == text.size()) break;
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

// A zip archive written front to back: each entry's header, its deflated bytes and, for
// an entry of unknown size, a data descriptor after them; the central directory at the
// end. Sizes beyond 4 GB (the limit of zip without its 64-bit extension) are refused.
class ZipWriter {
  public:
    explicit ZipWriter(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (file_ == nullptr) {
            throw SpreadsheetError("the workbook cannot be created (" +
                                   std::string(std::strerror(errno)) + ")");
        }
    }
    ~ZipWriter() {
        if (file_ != nullptr) std::fclose(file_);
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts an entry whose size and checksum follow its data.
    void begin(const std::string& name) {
        entries_.push_back({name, 0, 0, 0, offset_});
        std::string header;
        put32(header, 0x04034b50);
        put16(header, 20);      // version needed: deflate
        put16(header, 0x0808);  // sizes in a data descriptor; the name in UTF-8
        put16(header, 8);       // deflated
        put16(header, 0);       // time 00:00
        put16(header, 0x21);    // date 1 January 1980
        put32(header, 0);
        put32(header, 0);
        put32(header, 0);
        put16(header, static_cast<std::uint16_t>(name.size()));
        put16(header, 0);
        header += name;
        write(header);
    }
    // Deflated bytes of the current entry, with the checksum and size of their source.
    void data(std::string_view deflated, std::uint32_t crc, std::uint64_t size) {
        Entry& entry = entries_.back();
        entry.crc = entry.size == 0 ? crc
                                    : static_cast<std::uint32_t>(crc32_combine(
                                          entry.crc, crc, static_cast<z_off_t>(size)));
        entry.size += size;
        entry.compressed += deflated.size();
        write(deflated);
    }
    void end() {
        const Entry& entry = entries_.back();
        if (entry.size > 0xFFFFFFFFu || entry.compressed > 0xFFFFFFFFu) {
            throw SpreadsheetError("the sheet is larger than a workbook file can hold");
        }
        std::string descriptor;
        put32(descriptor, 0x08074b50);
        put32(descriptor, entry.crc);
        put32(descriptor, static_cast<std::uint32_t>(entry.compressed));
        put32(descriptor, static_cast<std::uint32_t>(entry.size));
        write(descriptor);
    }
    // A whole entry from memory.
    void add(const std::string& name, std::string_view content) {
        begin(name);
        const std::string deflated = deflate_piece(content, true);
        data(deflated, checksum(content), content.size());
        end();
    }
    // Writes the central directory and closes the file.
    void finish() {
        const std::uint64_t directory = offset_;
        std::string central;
        for (const Entry& entry : entries_) {
            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 20);
            put16(central, 0x0808);
            put16(central, 8);
            put16(central, 0);
            put16(central, 0x21);
            put32(central, entry.crc);
            put32(central, static_cast<std::uint32_t>(entry.compressed));
            put32(central, static_cast<std::uint32_t>(entry.size));
            put16(central, static_cast<std::uint16_t>(entry.name.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, static_cast<std::uint32_t>(entry.offset));
            central += entry.name;
        }
        if (directory + central.size() > 0xFFFFFFFFu) {
            throw SpreadsheetError("the sheet is larger than a workbook file can hold");
        }
        const auto directory_size = static_cast<std::uint32_t>(central.size());
        put32(central, 0x06054b50);
        put16(central, 0);
        put16(central, 0);
        put16(central, static_cast<std::uint16_t>(entries_.size()));
        put16(central, static_cast<std::uint16_t>(entries_.size()));
        put32(central, directory_size);
        put32(central, static_cast<std::uint32_t>(directory));
        put16(central, 0);
        write(central);
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0) throw SpreadsheetError("the file cannot be written");
    }

    static std::uint32_t checksum(std::string_view bytes) {
        return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                static_cast<uInt>(bytes.size())));
    }

    // Raw deflate at the fastest level. A piece that is not the last ends on a byte
    // boundary (a sync flush), so that pieces deflated apart join into one stream.
    static std::string deflate_piece(std::string_view bytes, bool last) {
        z_stream stream{};
        if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
        std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 16, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        if (result != (last ? Z_STREAM_END : Z_OK)) throw std::bad_alloc();
        return out;
    }

  private:
    struct Entry {
        std::string name;
        std::uint32_t crc;
        std::uint64_t size;
        std::uint64_t compressed;
        std::uint64_t offset;
    };

    static void put16(std::string& out, std::uint16_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    }
    static void put32(std::string& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    void write(std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            throw SpreadsheetError("the file cannot be written (" +
                                   std::string(std::strerror(errno)) + ")");
        }
        offset_ += bytes.size();
    }

    std::FILE* file_;
    std::uint64_t offset_ = 0;
    std::vector<Entry> entries_;
};

// The sheet's XML is made in pieces of sheet_chunk bytes; each piece is deflated on a
// thread of its own while the next is made, a few at a time, and written in order.
constexpr std::size_t sheet_chunk = std::size_t{1} << 20;

}  // namespace

struct XlsxRowWriter::Writer {
    // A piece being deflated: the deflated bytes, the checksum and size of the source.
    struct Piece {
        std::string deflated;
        std::uint32_t crc;
        std::uint64_t size;
    };

    // The output, beside its target until close() gives it the target's name; declared
    // before the archive so that the archive's file is closed before it is removed.
    std::unique_ptr<ReplacedFile> file;
    std::unique_ptr<ZipWriter> zip;
    // The sheets begun so far, the last one being written; the active one among them.
    std::vector<std::string> sheet_names;
    int active_sheet = 0;
    std::string buffer;
    std::deque<std::future<Piece>> pieces;
    std::size_t parallel = 2;
    std::vector<std::string> format_codes;  // the number formats of cell styles 1, 2, ...
    int last_row = 0;

    ~Writer() {
        // Pieces still being deflated finish before their buffers go.
        for (auto& piece : pieces) {
            if (piece.valid()) piece.wait();
        }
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

    // The cell style of a format that style_for has seen; it changes nothing, so threads
    // may ask at once. Throws SpreadsheetError for a format it has not seen.
    int known_style(std::string_view code) const {
        if (code == general_format) return 0;
        for (std::size_t i = 0; i < format_codes.size(); ++i) {
            if (format_codes[i] == code) return static_cast<int>(i) + 1;
        }
        throw SpreadsheetError("the number format \"" + std::string(code) +
                               "\" was not made known before the rows");
    }

    void write_oldest() {
        Piece piece = pieces.front().get();
        pieces.pop_front();
        zip->data(piece.deflated, piece.crc, piece.size);
    }

    // Hands the made XML on to be deflated; `last` ends the sheet's stream.
    void flush(bool last = false) {
        pieces.push_back(std::async(std::launch::async, [text = std::move(buffer), last] {
            return Piece{ZipWriter::deflate_piece(text, last), ZipWriter::checksum(text),
                         text.size()};
        }));
        buffer.clear();
        buffer.reserve(sheet_chunk + (sheet_chunk >> 2));
        while (pieces.size() > parallel) write_oldest();
    }

    // Starts the entry and the XML of the next sheet.
    void begin_sheet(const std::string& name) {
        sheet_names.push_back(xml_text(name));
        const int index = static_cast<int>(sheet_names.size()) - 1;
        zip->begin("xl/worksheets/sheet" + std::to_string(index + 1) + ".xml");
        buffer += xml_head;
        buffer +=
            "<worksheet xmlns=\"" + std::string(main_namespace) + "\"><sheetViews><sheetView ";
        if (index == active_sheet) buffer += "tabSelected=\"1\" ";
        buffer += "workbookViewId=\"0\"/></sheetViews><sheetData>";
        last_row = 0;
    }

    // Ends the XML of the sheet being written and its entry.
    void end_sheet() {
        buffer += "</sheetData></worksheet>";
        flush(true);
        while (!pieces.empty()) write_oldest();
        zip->end();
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
               std::string(relationship_namespace) + "\"><bookViews><workbookView activeTab=\"" +
               std::to_string(active_sheet) + "\"/></bookViews><sheets>";
        for (std::size_t i = 0; i < sheet_names.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            xml += "<sheet name=\"";
            append_escaped(xml, sheet_names[i]);
            xml += "\" sheetId=\"" + id + "\" r:id=\"rId" + id + "\"/>";
        }
        xml += "</sheets></workbook>";
        return xml;
    }

    // Writes the small parts after the sheet and closes the archive.
    void write_parts() {
        std::string content_types =
            std::string(xml_head) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
            "main+xml\"/>";
        std::string sheet_rels;
        for (std::size_t i = 0; i < sheet_names.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            content_types += "<Override PartName=\"/xl/worksheets/sheet" + number +
                             ".xml\" ContentType=\"application/"
                             "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
            sheet_rels += "<Relationship Id=\"rId" + number + "\" Type=\"" +
                          std::string(relationship_namespace) +
                          "/worksheet\" Target=\"worksheets/sheet" + number + ".xml\"/>";
        }
        content_types +=
            "<Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+"
            "xml\"/></Types>";
        static const std::string package_rels =
            std::string(xml_head) +
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
            std::string(relationship_namespace) +
            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
        const std::string workbook_rels =
            std::string(xml_head) +
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
            sheet_rels + "<Relationship Id=\"rId" + std::to_string(sheet_names.size() + 1) +
            "\" Type=\"" + std::string(relationship_namespace) +
            "/styles\" Target=\"styles.xml\"/></Relationships>";

        zip->add("[Content_Types].xml", content_types);
        zip->add("_rels/.rels", package_rels);
        zip->add("xl/workbook.xml", workbook_part());
        zip->add("xl/_rels/workbook.xml.rels", workbook_rels);
        zip->add("xl/styles.xml", styles_part());
        zip->finish();
    }
};

XlsxRowWriter::XlsxRowWriter(const std::string& path, const std::string& sheet_name,
                             int active_sheet) {
    if (!sheet_name_problem(sheet_name).empty()) {
        throw SpreadsheetError("the sheet name \"" + sheet_name + "\" cannot be written");
    }
    writer_ = std::make_unique<Writer>();
    Writer& w = *writer_;
    try {
        w.file = std::make_unique<ReplacedFile>(path);
    } catch (const FileWriteError& error) {
        throw SpreadsheetError("the file cannot be written (" + error.reason() + ")");
    }
    w.active_sheet = std::max(active_sheet, 0);
    w.parallel = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    w.zip = std::make_unique<ZipWriter>(w.file->write_path());
    w.begin_sheet(sheet_name);
}

XlsxRowWriter::~XlsxRowWriter() = default;

void XlsxRowWriter::next_sheet(const std::string& sheet_name) {
    if (!sheet_name_problem(sheet_name).empty()) {
        throw SpreadsheetError("the sheet name \"" + sheet_name + "\" cannot be written");
    }
    writer_->end_sheet();
    writer_->begin_sheet(sheet_name);
}

namespace {

// Appends row `row` as sheet XML: its cells from column 1, cell i with the style
// style_of(i) (0 is General, whose empty cells are left out); nothing for a row without
// values. Throws SpreadsheetError for a
// text longer than a cell may hold; `sheet` names the sheet in that message.
template <class StyleOf>
void append_row(std::string& out, int row, const std::vector<SheetValue>& values,
                const StyleOf& style_of, const std::string& sheet) {
    if (values.empty()) return;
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
        const int style = style_of(i);
        if (value.is_empty() && style == 0) continue;
        const int col = static_cast<int>(i) + 1;
        out += "<c r=\"";
        append_column_letters(out, col);
        out += row_digits;
        out += '"';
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
                // Most texts are printable ASCII and need no conversion.
                const bool ascii = std::all_of(value.text.begin(), value.text.end(), [](char c) {
                    return (c & 0x80) == 0 && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
                });
                const std::string converted = ascii ? std::string() : xml_text(value.text);
                const std::string_view text = ascii ? std::string_view(value.text) : converted;
                // Texts longer than a cell may hold are refused, as spreadsheet programs
                // would cut them.
                if (text.size() > 32767) {
                    throw SpreadsheetError("the cell " + cell_reference(col, row) +
                                           " of the sheet \"" + sheet +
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
}

void check_width(int row, const std::vector<SheetValue>& values) {
    if (values.size() > static_cast<std::size_t>(max_sheet_columns)) {
        throw SpreadsheetError("the row " + std::to_string(row) + " is wider than a sheet");
    }
}

// The rows that one task of write_rows makes and deflates: enough to keep a thread busy
// for a while, few enough that a round of them stays small beside the table.
constexpr int rows_per_piece = 2048;

}  // namespace

void XlsxRowWriter::write_row(int row, const std::vector<SheetValue>& values,
                              const std::vector<std::string_view>& formats) {
    Writer& w = *writer_;
    if (row <= w.last_row || row > max_sheet_rows) {
        throw SpreadsheetError("the rows of a sheet are written in order, within the sheet");
    }
    check_width(row, values);
    w.last_row = row;
    append_row(
        w.buffer, row, values,
        [&](std::size_t i) {
            return w.style_for(i < formats.size() ? formats[i] : general_format);
        },
        w.sheet_names.back());
    if (w.buffer.size() >= sheet_chunk) w.flush();
}

void XlsxRowWriter::add_format(std::string_view code) {
    writer_->style_for(code);
}

void XlsxRowWriter::write_rows(int first, int last, const RowFill& fill) {
    Writer& w = *writer_;
    if (last < first) return;
    if (first <= w.last_row || last > max_sheet_rows) {
        throw SpreadsheetError("the rows of a sheet are written in order, within the sheet");
    }
    // What was made before goes out first, in order.
    if (!w.buffer.empty()) w.flush();
    while (!w.pieces.empty()) w.write_oldest();
    const int threads = parallel_threads();
    const long pieces = (static_cast<long>(last) - first) / rows_per_piece + 1;
    const std::string& sheet = w.sheet_names.back();
    // Piece k: its rows made and deflated on a thread of its own, a few pieces at a time,
    // written in order as they are done, so at most that many are held.
    const auto make = [&fill, &sheet, &w, first, last](long k) {
        const long from = first + k * rows_per_piece;
        const long to = std::min<long>(last, from + rows_per_piece - 1);
        std::vector<SheetValue> values;
        std::vector<std::string_view> formats;
        std::string xml;
        for (long row = from; row <= to; ++row) {
            fill(static_cast<int>(row), values, formats);
            check_width(static_cast<int>(row), values);
            append_row(
                xml, static_cast<int>(row), values,
                [&](std::size_t i) { return i < formats.size() ? w.known_style(formats[i]) : 0; },
                sheet);
            if (row == from) xml.reserve(xml.size() * static_cast<std::size_t>(to - from + 2));
        }
        return Writer::Piece{ZipWriter::deflate_piece(xml, false), ZipWriter::checksum(xml),
                             xml.size()};
    };
    std::deque<std::future<Writer::Piece>> running;
    try {
        for (long k = 0; k < pieces || !running.empty();) {
            if (k < pieces && static_cast<int>(running.size()) < threads) {
                running.push_back(std::async(std::launch::async, make, k++));
                continue;
            }
            std::future<Writer::Piece> oldest = std::move(running.front());
            running.pop_front();
            const Writer::Piece piece = oldest.get();
            w.zip->data(piece.deflated, piece.crc, piece.size);
        }
    } catch (...) {
        // The pieces still being made finish before what they read goes.
        for (auto& piece : running) piece.wait();
        throw;
    }
    w.last_row = last;
}

void XlsxRowWriter::close() {
    Writer& w = *writer_;
    w.end_sheet();
    if (w.active_sheet >= static_cast<int>(w.sheet_names.size())) {
        throw SpreadsheetError("the active sheet is not among the sheets written");
    }
    w.write_parts();
    try {
        w.file->commit();
    } catch (const FileWriteError& error) {
        throw SpreadsheetError("the file cannot be written (" + error.reason() + ")");
    }
    writer_.reset();
}

void write_xlsx(const Workbook& workbook, const std::string& path) {
    XlsxRowWriter writer(path, workbook.sheet(0).name(), workbook.active_sheet_index());
    for (int index = 0; index < workbook.sheet_count(); ++index) {
        const Sheet& sheet = workbook.sheet(index);
        if (index > 0) writer.next_sheet(sheet.name());
        // The sheet's formats in the order its cells meet them, as row by row writing
        // would number them.
        std::vector<bool> known;
        for (int row = 1; row <= sheet.stored_rows(); ++row) {
            for (const Sheet::Cell& cell : sheet.row_cells(row)) {
                if (cell.format >= known.size()) known.resize(cell.format + 1, false);
                if (known[cell.format]) continue;
                known[cell.format] = true;
                writer.add_format(sheet.format_text(cell.format));
            }
        }
        writer.write_rows(1, sheet.stored_rows(),
                          [&sheet](int row, std::vector<SheetValue>& values,
                                   std::vector<std::string_view>& formats) {
                              const std::vector<Sheet::Cell>& cells = sheet.row_cells(row);
                              values.clear();
                              formats.clear();
                              if (cells.empty()) return;
                              // The stored cells, in column order, spread over their row.
                              const auto width = static_cast<std::size_t>(cells.back().col);
                              values.resize(width);
                              formats.resize(width, general_format);
                              for (const Sheet::Cell& cell : cells) {
                                  SheetValue& value =
                                      values[static_cast<std::size_t>(cell.col - 1)];
                                  value.kind = cell.kind;
                                  value.number = cell.number;
                                  value.text = cell.text;
                                  formats[static_cast<std::size_t>(cell.col - 1)] =
                                      sheet.format_text(cell.format);
                              }
                          });
    }
    writer.close();
}

}  // namespace velmora
