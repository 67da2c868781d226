// The floor of the command line's CSV road: the least work a correction of a CSV table
// must do, as a plain program.
//
//   bench_floor INPUT.csv OUTPUT.csv VALUE_HEADER
//
// Reads the file in one call, splits it into columns (comma-separated, LF or CR LF line
// ends, no quoting), parses the value column, and writes the table back with one more
// column: the parsed values in general form with 15 significant digits.

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool read_file(const char* path, std::string& text) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    struct stat info {};
    if (::fstat(fileno(file), &info) != 0) {
        std::fclose(file);
        return false;
    }
    text.resize(static_cast<size_t>(info.st_size));
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    return got == text.size();
}

// Splits `text` into lines and each line at the commas; every column gets one view per
// line (the header first). Returns false when a line has another width than the header.
bool split_columns(std::string_view text, std::vector<std::vector<std::string_view>>& columns) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const bool header = columns.empty();
        size_t column = 0;
        for (size_t from = 0;; ++column) {
            const size_t comma = line.find(',', from);
            const std::string_view field = line.substr(
                from, comma == std::string_view::npos ? line.size() - from : comma - from);
            if (header)
                columns.emplace_back();
            else if (column >= columns.size())
                return false;
            columns[column].push_back(field);
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
        if (column + 1 != columns.size()) return false;
    }
    return !columns.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_floor INPUT.csv OUTPUT.csv VALUE_HEADER\n");
        return 2;
    }
    std::string text;
    if (!read_file(argv[1], text)) {
        std::fprintf(stderr, "bench_floor: cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<std::vector<std::string_view>> columns;
    if (!split_columns(text, columns)) {
        std::fprintf(stderr, "bench_floor: %s is no table of one width\n", argv[1]);
        return 2;
    }
    size_t value_column = columns.size();
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c][0] == argv[3]) value_column = c;
    if (value_column == columns.size()) {
        std::fprintf(stderr, "bench_floor: no column %s\n", argv[3]);
        return 2;
    }
    const std::vector<std::string_view>& value_texts = columns[value_column];
    const size_t rows = value_texts.size();
    std::vector<double> values(rows);
    for (size_t r = 1; r < rows; ++r) {
        const std::string_view t = value_texts[r];
        if (std::from_chars(t.data(), t.data() + t.size(), values[r]).ec != std::errc()) {
            std::fprintf(stderr, "bench_floor: row %zu: %.*s is no number\n", r,
                         static_cast<int>(t.size()), t.data());
            return 2;
        }
    }

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "bench_floor: cannot write %s\n", argv[2]);
        return 2;
    }
    std::string buffer;
    buffer.reserve(1 << 20);
    bool ok = true;
    for (size_t r = 0; r < rows; ++r) {
        for (const auto& column : columns) {
            buffer.append(column[r]);
            buffer.push_back(',');
        }
        if (r == 0) {
            buffer.append("r_").append(value_texts[0]);
        } else {
            char number[32];
            const auto done = std::to_chars(number, number + sizeof number, values[r],
                                            std::chars_format::general, 15);
            buffer.append(number, done.ptr);
        }
        buffer.push_back('\n');
        if (buffer.size() >= (1u << 20) - 256) {
            ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
            buffer.clear();
        }
    }
    ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "bench_floor: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
