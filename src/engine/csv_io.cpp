#include "engine/csv_io.h"

#include <csv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view without_bom(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return text;
}

// Collects the cells and rows that libcsv reports, up to max_csv_cells cells.
struct Collector {
    std::vector<CsvRow> rows;
    CsvRow current;
    size_t cells = 0;
    bool too_many = false;
};

void on_field(void* data, size_t length, void* collector) {
    auto* c = static_cast<Collector*>(collector);
    if (++c->cells > max_csv_cells) {
        c->too_many = true;
        return;
    }
    c->current.emplace_back(data ? static_cast<const char*>(data) : "", data ? length : 0);
}

void on_row(int, void* collector) {
    auto* c = static_cast<Collector*>(collector);
    c->rows.push_back(std::move(c->current));
    c->current.clear();
}

// Blanks are part of a field.
int no_space(unsigned char) {
    return 0;
}

int line_of(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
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
    text = without_bom(text);
    Parser parser(delimiter);
    Collector collector;
    const size_t done =
        csv_parse(parser.get(), text.data(), text.size(), on_field, on_row, &collector);
    const auto refuse_size = [&] {
        throw CsvError(source + ": it holds more than " + std::to_string(max_csv_cells) +
                       " cells, more than the program can hold");
    };
    if (collector.too_many) refuse_size();
    if (done != text.size()) {
        throw CsvError(source + ": line " + std::to_string(line_of(text, done)) + ": " +
                       csv_strerror(csv_error(parser.get())) +
                       " (a quote inside an unquoted field?)");
    }
    if (csv_fini(parser.get(), on_field, on_row, &collector) != 0) {
        throw CsvError(source + ": a quoted field is not closed before the end of the file");
    }
    if (collector.too_many) refuse_size();
    return std::move(collector.rows);
}

std::vector<CsvRow> read_csv_file(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw CsvError("cannot read '" + path + "': it is a directory");
    }
    // A device or pipe (/dev/zero, a FIFO) could be read without end, or block the open.
    const auto status = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw CsvError("cannot read '" + path + "': it is not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CsvError("cannot read '" + path + "': " + std::strerror(errno));
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > max_csv_bytes) {
        throw CsvError("cannot read '" + path + "': it is larger than " +
                       std::to_string(max_csv_bytes >> 20) + " MB, more than the program reads");
    }
    std::string text;
    try {
        text.reserve(static_cast<size_t>(size));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        throw CsvError("cannot read '" + path + "': " + e.what());
    }
    if (in.bad()) throw CsvError("cannot read '" + path + "': " + std::strerror(errno));
    // A file that grew while it was read.
    if (text.size() > max_csv_bytes) {
        throw CsvError("cannot read '" + path + "': it is larger than " +
                       std::to_string(max_csv_bytes >> 20) + " MB, more than the program reads");
    }
    return parse_csv(text, detect_csv_delimiter(text), path);
}

std::string csv_field(std::string_view text, char delimiter) {
    if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string format_csv(const std::vector<CsvRow>& rows, char delimiter) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += delimiter;
            out += csv_field(row[c], delimiter);
        }
        out += '\n';
    }
    return out;
}

std::string format_csv(const DataTable& table, char delimiter) {
    std::string out;
    for (int r = 0; r < table.row_count(); ++r) {
        for (int c = 0; c < table.col_count(); ++c) {
            if (c > 0) out += delimiter;
            out += csv_field(table.cell(c, r), delimiter);
        }
        out += '\n';
    }
    return out;
}

void write_text_file(const std::string& path, std::string_view text) {
    namespace fs = std::filesystem;
    const auto fail = [&](int reason) {
        return CsvError("cannot write '" + path + "': " + std::strerror(reason));
    };
    std::error_code error;
    fs::path target(path);
    // A link keeps pointing at the file that gets the new text.
    if (fs::is_symlink(target, error)) {
        target = fs::weakly_canonical(target, error);
        if (error) throw CsvError("cannot write '" + path + "': " + error.message());
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int descriptor = ::mkstemp(buffer.data());
    if (descriptor < 0) throw fail(errno);
    const std::string temporary(buffer.data());
    const auto give_up = [&](int reason) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return fail(reason);
    };
    // The new file gets the old one's permissions, or those of a file made anew.
    struct stat info {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(descriptor, mode) != 0) throw give_up(errno);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw give_up(n < 0 ? errno : EIO);
        written += static_cast<size_t>(n);
    }
    if (::close(descriptor) != 0) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        throw fail(reason);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        throw fail(reason);
    }
}

}  // namespace velmora
