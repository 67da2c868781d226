#include "engine/csv_io.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/parallel.h"
#include "engine/replaced_file.h"

namespace velmora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view without_bom(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return text;
}

// Blanks as trim() removes them.
bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::string_view field_text(const void* data, size_t length) {
    return data ? std::string_view(static_cast<const char*>(data), length) : std::string_view();
}

// Collects the cells and rows that libcsv reports, up to max_csv_cells cells.
struct RowCollector {
    std::vector<CsvRow> rows;
    CsvRow current;
    size_t cells = 0;
    bool too_many = false;

    static void on_field(void* data, size_t length, void* self) {
        auto* c = static_cast<RowCollector*>(self);
        if (++c->cells > max_csv_cells) {
            c->too_many = true;
            return;
        }
        c->current.emplace_back(field_text(data, length));
    }
    static void on_row(int, void* self) {
        auto* c = static_cast<RowCollector*>(self);
        c->rows.push_back(std::move(c->current));
        c->current.clear();
    }
};

int line_of(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// Blanks are part of a field.
int no_space(unsigned char) {
    return 0;
}

// Owns a libcsv parser for one parse.
class Parser {
  public:
    explicit Parser(char delimiter) {
        if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) throw CsvError("out of memory");
        csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
        csv_set_space_func(&parser_, no_space);
    }
    ~Parser() { csv_free(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    csv_parser* get() { return &parser_; }

  private:
    csv_parser parser_;
};

CsvError too_many_cells(const std::string& source) {
    return CsvError(source + ": it holds more than " + std::to_string(max_csv_cells) +
                    " cells, more than the program can hold");
}

// Parses the text into rows: RFC 4180 quoting, the errors of parse_csv.
std::vector<CsvRow> parse_rows(std::string_view text, char delimiter, const std::string& source) {
    text = without_bom(text);
    Parser parser(delimiter);
    RowCollector collector;
    const size_t done = csv_parse(parser.get(), text.data(), text.size(), RowCollector::on_field,
                                  RowCollector::on_row, &collector);
    if (collector.too_many) throw too_many_cells(source);
    if (done != text.size()) {
        throw CsvError(source + ": line " + std::to_string(line_of(text, done)) + ": " +
                       csv_strerror(csv_error(parser.get())) +
                       " (a quote inside an unquoted field?)");
    }
    if (csv_fini(parser.get(), RowCollector::on_field, RowCollector::on_row, &collector) != 0) {
        throw CsvError(source + ": a quoted field is not closed before the end of the file");
    }
    if (collector.too_many) throw too_many_cells(source);
    return std::move(collector.rows);
}

// CSV text is split here instead of by libcsv, to the same cells: each CR or LF outside
// quotes ends a row, an empty line is no row, the delimiter ends a field, a delimiter at
// the end of a row or of the text gives an empty last field, and a field that starts with
// a quote runs to the next quote that is not doubled, "" inside it standing for one quote.
// The text is cut at line ends outside quotes into pieces, which threads split at once into
// columns of their own; the pieces' columns are then joined in order. Text that libcsv would
// refuse (a quote inside an unquoted field, anything but a delimiter or line end after a
// closing quote, a quoted field left open) is left to libcsv, for its error message.

// The least text of one piece.
constexpr size_t kPiece = size_t{512} << 10;
// Cells that a thread splits before it adds them to the shared count.
constexpr size_t kCellBatch = 4096;

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// Splits rows of one text.
class RowSplitter {
  public:
    RowSplitter(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
        for (const char c : {delimiter, '\r', '\n', '"'})
            stops_[static_cast<unsigned char>(c)] = true;
    }

    // Where a row ends: at its CR or LF, or at the end of the text; `fields`: how many it
    // has. `malformed`: the row is what libcsv refuses.
    struct RowEnd {
        size_t at = 0;
        size_t fields = 0;
        bool malformed = false;
    };

    // Splits the row that starts at `at` (no line end) and gives each field to
    // on_field(number, text); the text lives until the next field.
    template <class OnField>
    RowEnd split(size_t at, const OnField& on_field) {
        const char* const begin = text_.data();
        const char* const end = begin + text_.size();
        const char* p = begin + at;
        RowEnd row;
        for (;;) {
            std::string_view field;
            if (p < end && *p == '"') {
                const char* const open = ++p;
                bool doubled = false;
                const char* close = nullptr;
                while (!close) {
                    const auto* quote =
                        static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
                    if (!quote) return malformed(row);
                    if (quote + 1 < end && quote[1] == '"') {
                        doubled = true;
                        p = quote + 2;
                    } else {
                        close = quote;
                        p = quote + 1;
                    }
                }
                if (p < end && *p != delimiter_ && !is_line_end(*p)) return malformed(row);
                field = doubled ? unquoted(open, close)
                                : std::string_view(open, static_cast<size_t>(close - open));
            } else {
                const char* const start = p;
                while (p < end && !stops_[static_cast<unsigned char>(*p)]) ++p;
                if (p < end && *p == '"') return malformed(row);
                field = std::string_view(start, static_cast<size_t>(p - start));
            }
            on_field(row.fields++, field);
            if (p == end || *p != delimiter_) {
                row.at = static_cast<size_t>(p - begin);
                return row;
            }
            ++p;
        }
    }

  private:
    static RowEnd malformed(RowEnd row) {
        row.malformed = true;
        return row;
    }
    // The text between the quotes of a field, each doubled quote made one.
    std::string_view unquoted(const char* open, const char* close) {
        scratch_.clear();
        for (const char* p = open; p < close; ++p) {
            scratch_ += *p;
            if (*p == '"') ++p;
        }
        return scratch_;
    }

    std::string_view text_;
    char delimiter_;
    bool stops_[256] = {};
    std::string scratch_;
};

// The rows of one piece of the text, cut or filled up to the header's width.
struct Piece {
    size_t begin = 0;
    size_t end = 0;
    std::vector<TextColumn> columns;
    int rows = 0;
    // The first row, counted from 1 within the piece, with a filled field beyond the
    // header's width, and its number of fields; 0 when there is none.
    int overlong_row = 0;
    int overlong_fields = 0;
    bool malformed = false;
};

// The cells of all pieces so far, shared by the threads, which stop once it passes
// max_csv_cells.
class CellCount {
  public:
    explicit CellCount(size_t first) : cells_(first) {}
    // Adds cells; true while the count is within max_csv_cells.
    bool add(size_t cells) { return (cells_ += cells) <= max_csv_cells; }
    bool within() const { return cells_ <= max_csv_cells; }

  private:
    std::atomic<size_t> cells_;
};

void split_piece(std::string_view text, char delimiter, size_t width, Piece& piece,
                 CellCount& count) {
    const std::string_view upto = text.substr(0, piece.end);
    RowSplitter splitter(upto, delimiter);
    piece.columns.resize(width);
    size_t pending = 0;
    size_t at = piece.begin;
    while (at < piece.end) {
        if (is_line_end(upto[at])) {
            ++at;
            continue;
        }
        const int row = ++piece.rows;
        const auto [stop, fields, malformed] =
            splitter.split(at, [&](size_t field, std::string_view cell) {
                if (field < width) {
                    piece.columns[field].push_back(cell);
                } else if (piece.overlong_row == 0 && !is_blank(cell)) {
                    piece.overlong_row = row;
                }
            });
        if (malformed) {
            piece.malformed = true;
            return;
        }
        for (size_t field = fields; field < width; ++field) piece.columns[field].push_back({});
        if (piece.overlong_row == row) piece.overlong_fields = static_cast<int>(fields);
        at = stop;
        pending += fields;
        if (pending >= kCellBatch) {
            if (!count.add(pending)) return;
            pending = 0;
        }
        // Room for the whole piece from what its first rows held, so that the columns
        // grow once instead of by doubling.
        if (row == 256) {
            const double scale = 1.05 * static_cast<double>(piece.end - piece.begin) /
                                 static_cast<double>(at - piece.begin);
            for (auto& column : piece.columns) {
                column.reserve(static_cast<size_t>(row * scale) + 16,
                               static_cast<size_t>(column.text_bytes() * scale) + 64);
            }
        }
    }
    count.add(pending);
}

// The pieces of the text from `begin` (a row start outside quotes) on: each ends just after
// the first line end outside quotes at least kPiece bytes after its start, or at the text's
// end. Outside quotes means after an even number of quotes since `begin`.
std::vector<Piece> cut_into_pieces(std::string_view text, size_t begin) {
    std::vector<Piece> pieces;
    const bool any_quote = text.find('"', begin) != std::string_view::npos;
    while (begin < text.size()) {
        size_t at = std::min(text.size(), begin + kPiece);
        bool quoted = any_quote && std::count(text.begin() + static_cast<long>(begin),
                                              text.begin() + static_cast<long>(at), '"') %
                                           2 !=
                                       0;
        while (at < text.size() && (quoted || !is_line_end(text[at]))) {
            if (text[at] == '"') quoted = !quoted;
            ++at;
        }
        const size_t end = at < text.size() ? at + 1 : text.size();
        pieces.emplace_back().begin = begin;
        pieces.back().end = end;
        begin = end;
    }
    return pieces;
}

// Reads the text (without its byte order mark) into the columns that
// columns_of_rows(parse_rows(text)) gives; nothing when libcsv would refuse the text.
std::optional<CsvColumns> split_columns(std::string_view text, char delimiter,
                                        const std::string& source) {
    CsvColumns out;
    size_t at = 0;
    while (at < text.size() && is_line_end(text[at])) ++at;
    if (at == text.size()) return out;
    TextColumn headers;
    const RowSplitter::RowEnd header =
        RowSplitter(text, delimiter).split(at, [&](size_t field, std::string_view cell) {
            if (field < max_csv_cells) headers.push_back(cell);
        });
    if (header.malformed) return std::nullopt;
    const size_t width = header.fields;
    if (width > max_csv_cells) throw too_many_cells(source);

    std::vector<Piece> pieces = cut_into_pieces(text, header.at);
    CellCount count(width);
    std::atomic<bool> malformed_piece{false};
    for_tasks(static_cast<int>(pieces.size()), [&](int k) {
        if (!count.within() || malformed_piece) return;
        split_piece(text, delimiter, width, pieces[static_cast<size_t>(k)], count);
        if (pieces[static_cast<size_t>(k)].malformed) malformed_piece = true;
    });
    if (malformed_piece) return std::nullopt;
    if (!count.within()) throw too_many_cells(source);

    size_t rows = 1;
    for (const Piece& piece : pieces) {
        if (out.overlong_row == 0 && piece.overlong_row > 0) {
            out.overlong_row = static_cast<int>(rows - 1) + piece.overlong_row;
            out.overlong_fields = piece.overlong_fields;
        }
        rows += static_cast<size_t>(piece.rows);
    }
    out.columns.reserve(width);
    for (size_t field = 0; field < width; ++field) {
        std::vector<TextColumn> parts;
        parts.reserve(pieces.size() + 1);
        parts.emplace_back().push_back(headers[static_cast<int>(field)]);
        for (Piece& piece : pieces) parts.push_back(std::move(piece.columns[field]));
        out.columns.push_back(TextColumn::join(std::move(parts)));
    }
    return out;
}

// Rows as split_columns gives them: cut or filled up to the first row's width, the first
// row with a filled field beyond it named.
CsvColumns columns_of_rows(const std::vector<CsvRow>& rows) {
    CsvColumns out;
    if (rows.empty()) return out;
    const size_t width = rows[0].size();
    out.columns.resize(width);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t f = 0; f < width; ++f)
            out.columns[f].push_back(f < rows[r].size() ? std::string_view(rows[r][f]) : "");
        const bool overlong =
            std::any_of(rows[r].begin() + static_cast<long>(std::min(width, rows[r].size())),
                        rows[r].end(), [](const std::string& t) { return !is_blank(t); });
        if (out.overlong_row == 0 && r > 0 && overlong) {
            out.overlong_row = static_cast<int>(r);
            out.overlong_fields = static_cast<int>(rows[r].size());
        }
    }
    return out;
}

// The whole content of a file, read at once; "-" reads standard input to its end. Throws
// CsvError naming the file when it cannot be read, is no regular file or is larger than
// max_csv_bytes.
std::string read_file_text(const std::string& path) {
    const bool standard_input = path == "-";
    std::error_code error;
    if (!standard_input && std::filesystem::is_directory(path, error)) {
        throw CsvError("cannot read '" + path + "': it is a directory");
    }
    // A device or pipe (/dev/zero, a FIFO) could be read without end, or block the open.
    const auto status = std::filesystem::status(path, error);
    if (!standard_input && !error && std::filesystem::exists(status) &&
        !std::filesystem::is_regular_file(status)) {
        throw CsvError("cannot read '" + path + "': it is not a regular file");
    }
    const auto fail = [&](int reason) {
        return CsvError("cannot read '" + path + "': " + std::strerror(reason));
    };
    const int descriptor =
        standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw fail(errno);
    struct Closer {
        int descriptor;
        bool owned;
        ~Closer() {
            if (owned) ::close(descriptor);
        }
    } closer{descriptor, !standard_input};
    const auto too_large = [&] {
        return CsvError("cannot read '" + path + "': it is larger than " +
                        std::to_string(max_csv_bytes >> 20) + " MB, more than the program reads");
    };
    // Standard input is read in growing steps up to the limit.
    error.clear();
    const std::uintmax_t size = standard_input ? 0 : std::filesystem::file_size(path, error);
    if (error || size > max_csv_bytes) throw too_large();
    std::string text;
    try {
        // One byte more than the file holds shows the end in the same read; a file that
        // grows meanwhile is read on, up to the limit.
        text.resize(static_cast<size_t>(size) + 1);
        size_t filled = 0;
        for (;;) {
            if (filled == text.size()) {
                if (filled > max_csv_bytes) throw too_large();
                text.resize(std::min(2 * filled, max_csv_bytes + 1));
            }
            const ssize_t n = ::read(descriptor, text.data() + filled, text.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw fail(errno);
            if (n == 0) break;
            filled += static_cast<size_t>(n);
        }
        text.resize(filled);
    } catch (const std::bad_alloc& e) {
        throw CsvError("cannot read '" + path + "': " + e.what());
    } catch (const std::length_error& e) {
        throw CsvError("cannot read '" + path + "': " + e.what());
    }
    if (text.size() > max_csv_bytes) throw too_large();
    return text;
}

// Text built by pointer, without the zero filling and the checks of a std::string.
class TextBuffer {
  public:
    // Room for `more` further characters at the end; commit() says how many were used.
    char* room(size_t more) {
        if (size_ + more > capacity_) grow(size_ + more);
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }
    void clear() { size_ = 0; }
    std::string_view text() const { return {data_.get(), size_}; }

  private:
    void grow(size_t need) {
        const size_t capacity = std::max(need, 2 * capacity_);
        auto fresh = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(fresh.get(), data_.get(), size_);
        data_ = std::move(fresh);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Writes fields as csv_field gives them, by pointer into room made for them beforehand.
class FieldWriter {
  public:
    explicit FieldWriter(char delimiter) : delimiter_(delimiter) {
        for (const char c : {delimiter, '"', '\r', '\n'})
            quoted_[static_cast<unsigned char>(c)] = true;
    }
    // The most characters a field of `length` characters takes.
    static size_t room_for(size_t length) { return 2 * length + 2; }

    // Writes the field at `out`; returns its end.
    char* field(char* out, std::string_view text) const {
        const bool plain = std::none_of(text.begin(), text.end(), [this](char c) {
            return quoted_[static_cast<unsigned char>(c)];
        });
        if (plain) {
            if (!text.empty()) std::memcpy(out, text.data(), text.size());
            return out + text.size();
        }
        *out++ = '"';
        for (char c : text) {
            if (c == '"') *out++ = '"';
            *out++ = c;
        }
        *out++ = '"';
        return out;
    }
    // Writes the fields given by cell(0) ... cell(count - 1) with their delimiters and a
    // line end at the end of the buffer.
    template <class Cell>
    void row(TextBuffer& buffer, int count, const Cell& cell) const {
        size_t room = 1;
        for (int c = 0; c < count; ++c) room += room_for(cell(c).size()) + 1;
        char* out = buffer.room(room);
        for (int c = 0; c < count; ++c) {
            if (c > 0) *out++ = delimiter_;
            out = field(out, cell(c));
        }
        *out++ = '\n';
        buffer.commit(out);
    }
    void row(TextBuffer& buffer, const DataTable& table, int r) const {
        row(buffer, table.col_count(), [&](int c) { return table.cell(c, r); });
    }

  private:
    char delimiter_;
    bool quoted_[256] = {};
};

}  // namespace

char detect_csv_delimiter(std::string_view text) {
    text = without_bom(text);
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '\n' || c == '\r') break;
            commas += c == ',';
            semicolons += c == ';';
            tabs += c == '\t';
        }
    }
    if (tabs > 0 && tabs >= semicolons && tabs >= commas) return '\t';
    if (semicolons > 0 && semicolons >= commas) return ';';
    return ',';
}

std::vector<CsvRow> parse_csv(std::string_view text, char delimiter, const std::string& source) {
    return parse_rows(text, delimiter, source);
}

std::vector<CsvRow> read_csv_file(const std::string& path) {
    const std::string text = read_file_text(path);
    return parse_csv(text, detect_csv_delimiter(text), path);
}

CsvColumns read_csv_columns(const std::string& path) {
    const std::string text = read_file_text(path);
    const char delimiter = detect_csv_delimiter(text);
    if (std::optional<CsvColumns> columns = split_columns(without_bom(text), delimiter, path)) {
        return std::move(*columns);
    }
    // A text that a strict reader refuses: libcsv's error names the line.
    return columns_of_rows(parse_rows(text, delimiter, path));
}

std::string csv_field(std::string_view text, char delimiter) {
    std::string field(FieldWriter::room_for(text.size()), '\0');
    field.resize(
        static_cast<size_t>(FieldWriter(delimiter).field(field.data(), text) - field.data()));
    return field;
}

std::string format_csv(const std::vector<CsvRow>& rows, char delimiter) {
    const FieldWriter writer(delimiter);
    TextBuffer out;
    for (const auto& row : rows) {
        writer.row(out, static_cast<int>(row.size()),
                   [&](int c) { return std::string_view(row[static_cast<size_t>(c)]); });
    }
    return std::string(out.text());
}

std::string format_csv(const DataTable& table, char delimiter) {
    const FieldWriter writer(delimiter);
    TextBuffer out;
    for (int r = 0; r < table.row_count(); ++r) writer.row(out, table, r);
    return std::string(out.text());
}

void write_csv_file(const std::string& path, const DataTable& table, char delimiter) {
    // Rows are written in rounds: each of the threads puts a run of rows in a buffer of
    // its own, while one more thread writes the buffers of the round before to the file,
    // in row order.
    constexpr int kChunkRows = 16384;
    const int rows = table.row_count();
    const int threads = slices_of(rows, kRowsPerSlice).count;
    const FieldWriter writer(delimiter);
    try {
        ReplacedFile file(path);
        std::vector<TextBuffer> buffers[2];
        buffers[0].resize(static_cast<size_t>(threads));
        buffers[1].resize(static_cast<size_t>(threads));
        const int round_rows = threads * kChunkRows;
        int round = 0;
        for (int first = 0; first < rows; first += round_rows, ++round) {
            std::vector<TextBuffer>& filling = buffers[round % 2];
            const std::vector<TextBuffer>& written = buffers[(round + 1) % 2];
            // Task 0 writes the round before, tasks 1 .. threads fill this round's buffers.
            for_tasks(
                threads + 1,
                [&](int task) {
                    if (task == 0) {
                        if (round > 0) {
                            for (const TextBuffer& buffer : written) file.write(buffer.text());
                        }
                        return;
                    }
                    TextBuffer& buffer = filling[static_cast<size_t>(task) - 1];
                    buffer.clear();
                    const int begin = std::min(rows, first + (task - 1) * kChunkRows);
                    const int end = std::min(rows, begin + kChunkRows);
                    for (int r = begin; r < end; ++r) writer.row(buffer, table, r);
                },
                threads > 1 ? threads + 1 : 1);
        }
        if (round > 0) {
            for (const TextBuffer& buffer : buffers[(round + 1) % 2]) file.write(buffer.text());
        }
        file.commit();
    } catch (const FileWriteError& e) {
        throw CsvError(e.what());
    }
}

void write_text_file(const std::string& path, std::string_view text) {
    try {
        replace_file_contents(path, text);
    } catch (const FileWriteError& e) {
        throw CsvError(e.what());
    }
}

}  // namespace velmora
