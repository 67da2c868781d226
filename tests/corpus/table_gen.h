#pragma once

// Seeded generation of CSV tables of multi-session qPCR data, shared by the corpus
// generator and the command-line benchmark. The random numbers come from std::mt19937_64
// (its sequence is fixed by the standard) and are turned into reals and indices by our own
// arithmetic, never by the library's distributions; what remains platform-dependent is the
// last bit of exp, log and cos of the C library, which the corpus check notices through the
// checksums of its inputs.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::corpus {

// A seeded source of uniform reals, indices and normal deviates.
class Random {
  public:
    explicit Random(uint64_t seed) : engine_(seed) {}
    // A real in [0, 1).
    double real() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    // An index in [0, n).
    int index(int n) { return static_cast<int>(real() * n); }
    bool chance(double p) { return real() < p; }
    // A standard normal deviate (Box-Muller).
    double normal() {
        const double u = 1.0 - real();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * real());
    }
    // Fisher-Yates with our own indices.
    template <class T>
    void shuffle(std::vector<T>& items) {
        for (size_t k = items.size(); k > 1; --k)
            std::swap(items[k - 1], items[static_cast<size_t>(index(static_cast<int>(k)))]);
    }

  private:
    std::mt19937_64 engine_;
};

// A table of texts: headers, then rows of the same width.
struct TextTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// How a table is written as CSV.
struct CsvStyle {
    char delimiter = ',';
    bool crlf = false;         // CR LF line ends instead of LF
    bool bom = false;          // a UTF-8 byte order mark in front
    bool quote_all = false;    // every field in quotes, not only those that need them
    bool blank_lines = false;  // an empty line now and then between rows
    bool pad = false;          // blanks around some fields (the reader trims them)
};

inline std::string csv_field(const std::string& text, const CsvStyle& style, bool pad) {
    const bool needs =
        text.find_first_of(std::string("\"\r\n") + style.delimiter) != std::string::npos;
    std::string out;
    if (needs || style.quote_all) {
        out = "\"";
        for (char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    } else {
        out = text;
    }
    return pad ? " " + out + "  " : out;
}

// A CSV file written line by line.
class CsvFile {
  public:
    CsvFile(const std::string& path, const CsvStyle& style)
        : path_(path), style_(style), file_(path, std::ios::binary) {
        if (!file_) throw std::runtime_error("cannot write " + path);
        if (style.bom) file_ << "\xEF\xBB\xBF";
    }
    void line(const std::vector<std::string>& cells) {
        for (size_t c = 0; c < cells.size(); ++c) {
            if (c) file_ << style_.delimiter;
            file_ << csv_field(cells[c], style_, style_.pad && (lines_ + c) % 7 == 3);
        }
        const char* end = style_.crlf ? "\r\n" : "\n";
        file_ << end;
        if (style_.blank_lines && lines_ % 97 == 13) file_ << end;
        ++lines_;
    }
    void close() {
        file_.close();
        if (!file_) throw std::runtime_error("cannot write " + path_);
    }

  private:
    std::string path_;
    CsvStyle style_;
    std::ofstream file_;
    size_t lines_ = 0;
};

inline void write_csv(const std::string& path, const TextTable& table, const CsvStyle& style) {
    CsvFile file(path, style);
    file.line(table.headers);
    for (const auto& row : table.rows) file.line(row);
    file.close();
}

// A number as text in one of several forms, chosen by `form`: general with 6 or 15
// significant digits, fixed with 3 decimals, scientific ("2.5e03", "2.5e-05"), or rounded
// to an integer.
inline std::string number_text(double value, int form, char decimal) {
    char buffer[64];
    // Rounding to an integer would turn small values into zeros.
    if (form % 5 == 4 && std::fabs(value) < 1) form = 0;
    switch (form % 5) {
        case 0:
            std::snprintf(buffer, sizeof buffer, "%.6g", value);
            break;
        case 1:
            std::snprintf(buffer, sizeof buffer, "%.15g", value);
            break;
        case 2:
            std::snprintf(buffer, sizeof buffer, "%.3f", value);
            break;
        case 3:
            std::snprintf(buffer, sizeof buffer, "%.4e", value);
            break;
        default:
            std::snprintf(buffer, sizeof buffer, "%.0f", value);
            break;
    }
    std::string text = buffer;
    // The exponent without its plus sign, since a '+' makes a column non-numeric.
    if (const size_t plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
    if (decimal != '.') std::replace(text.begin(), text.end(), '.', decimal);
    return text;
}

// The order of the rows of a session table.
enum class RowOrder {
    grouped,   // all cases of a session together, sessions in the order they were made
    shuffled,  // every row at a random place
    blocks     // runs of one session of random length (1 to 400), interleaved
};

// The shape of a session table: which sessions hold which conditions, and what the
// values look like.
struct SessionTableShape {
    int rows = 1000;
    int sessions = 5;
    int conditions = 20;
    // Session s draws its conditions from a window of `span` conditions starting at
    // s * step (modulo the conditions); span = conditions lets every session hold all.
    int span = 0;
    int step = 0;
    RowOrder order = RowOrder::shuffled;
    double zero_share = 0;      // values that are 0
    double negative_share = 0;  // values below 0
    double missing_share = 0;   // values that hold the missing-value code
    double empty_share = 0;     // cells left empty (the reader fills in the code)
    std::string missing_code = "-999";
    char decimal = '.';
    bool number_forms = true;  // mix the forms of number_text; else 15 digits only
    bool text_column = false;  // a "note" column with commas, quotes and line breaks
    std::string session_prefix = "plate ";
    uint64_t seed = 1;
};

// The headers of a session table: "plate", "gene", "sample", "group", "N0" (and "note"
// when asked).
inline std::vector<std::string> session_table_headers(const SessionTableShape& shape) {
    std::vector<std::string> headers = {"plate", "gene", "sample", "group", "N0"};
    if (shape.text_column) headers.push_back("note");
    return headers;
}

// Hands every row of a session table to `sink`, in table order. The value of a case is
// its condition's level times its session's effect times noise.
template <class Sink>
void generate_session_rows(const SessionTableShape& shape, Sink&& sink) {
    Random rng(shape.seed);
    const int span = shape.span > 0 ? shape.span : shape.conditions;
    std::vector<double> effect(static_cast<size_t>(shape.sessions));
    for (auto& e : effect) e = std::exp(rng.normal());
    std::vector<double> level(static_cast<size_t>(shape.conditions));
    for (auto& l : level) l = 10.0 * std::exp(2.0 * rng.normal());
    static const char* const groups[] = {"ctrl", "treated", "Ctrl", "treated "};
    static const char* const notes[] = {"plain",      "with, comma", "say \"hi\"",
                                        "two\nlines", "semi;colon",  "tab\there"};

    std::vector<int> session_of(static_cast<size_t>(shape.rows));
    for (int r = 0; r < shape.rows; ++r)
        session_of[static_cast<size_t>(r)] =
            static_cast<int>(static_cast<long long>(r) * shape.sessions / shape.rows);
    if (shape.order == RowOrder::shuffled) {
        rng.shuffle(session_of);
    } else if (shape.order == RowOrder::blocks) {
        std::vector<std::vector<int>> runs;
        for (int r = 0; r < shape.rows;) {
            const int length = 1 + rng.index(400);
            runs.emplace_back();
            for (int k = 0; k < length && r < shape.rows; ++k, ++r)
                runs.back().push_back(session_of[static_cast<size_t>(r)]);
        }
        rng.shuffle(runs);
        session_of.clear();
        for (const auto& run : runs) session_of.insert(session_of.end(), run.begin(), run.end());
    }
    for (int r = 0; r < shape.rows; ++r) {
        const int s = session_of[static_cast<size_t>(r)];
        const int c = (s * shape.step + rng.index(span)) % shape.conditions;
        double value = level[static_cast<size_t>(c)] * effect[static_cast<size_t>(s)] *
                       std::exp(0.2 * rng.normal());
        std::string value_text;
        if (rng.chance(shape.missing_share)) {
            value_text = shape.missing_code;
        } else if (rng.chance(shape.empty_share)) {
            value_text = "";
        } else {
            if (rng.chance(shape.zero_share)) value = 0;
            if (rng.chance(shape.negative_share)) value = -value;
            value_text = number_text(value, shape.number_forms ? rng.index(5) : 1, shape.decimal);
        }
        std::vector<std::string> row = {shape.session_prefix + std::to_string(s + 1),
                                        "g" + std::to_string(c % 40), "S" + std::to_string(c),
                                        groups[rng.index(4)], value_text};
        if (shape.text_column) row.push_back(notes[rng.index(6)]);
        sink(row);
    }
}

inline TextTable make_session_table(const SessionTableShape& shape) {
    TextTable table;
    table.headers = session_table_headers(shape);
    generate_session_rows(shape, [&](std::vector<std::string>& row) { table.rows.push_back(row); });
    return table;
}

}  // namespace velmora::corpus
