#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_table.h"
#include "engine/replaced_file.h"

namespace velmora {

// The most cells a CSV text may hold, and the largest CSV file that is read: beyond them
// a file is refused instead of exhausting memory.
inline constexpr size_t max_csv_cells = 10'000'000;
inline constexpr size_t max_csv_bytes = size_t{512} << 20;

// One line of a CSV file, cell by cell.
using CsvRow = std::vector<std::string>;

// A file that cannot be read or written, or text that is not well-formed CSV. The
// message names the file (and the line for malformed text).
class CsvError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The field delimiter of a CSV text: the one of comma, semicolon and tab that occurs most
// often in the first line outside quotes; ties go to tab, then semicolon, then comma, and a
// line without any of them is read with commas. A leading UTF-8 byte order mark is skipped.
char detect_csv_delimiter(std::string_view text);

// Splits CSV text into rows of cells: RFC 4180 quoting ("" inside a quoted field is one
// quote; quoted fields may hold delimiters and line breaks), CR LF or LF line ends, a
// leading UTF-8 byte order mark skipped. Blanks in unquoted fields are kept. Empty lines
// are not rows. Rows may differ in length. `source` names the text in error messages.
// Throws CsvError for a quote inside an unquoted field or an unterminated quoted field,
// and for a text of more than max_csv_cells cells.
std::vector<CsvRow> parse_csv(std::string_view text, char delimiter, const std::string& source);

// A CSV file read column by column. Row 0 of `columns` holds the first line's fields,
// every further line is one row, cut or filled up with empty cells to the first line's
// width, so all columns are of one length.
struct CsvColumns {
    std::vector<TextColumn> columns;
    // The first row (counted as above, from 1) with a field beyond the first line's width
    // that is not blank, and its number of fields; 0 when there is none.
    int overlong_row = 0;
    int overlong_fields = 0;
};

// Reads a CSV file as read_csv_file does, straight into columns.
CsvColumns read_csv_columns(const std::string& path);

// Reads a CSV file with its delimiter detected. Throws CsvError naming the file when it
// cannot be read, is no regular file (a device such as /dev/zero, a pipe), is larger than
// max_csv_bytes or holds more than max_csv_cells cells, or is malformed.
std::vector<CsvRow> read_csv_file(const std::string& path);

// One CSV field: quoted when it holds the delimiter, a quote, CR or LF, with inner quotes
// doubled; otherwise unchanged.
std::string csv_field(std::string_view text, char delimiter);

// The rows as CSV text, lines ended by LF.
std::string format_csv(const std::vector<CsvRow>& rows, char delimiter);
// Every row of the table, header row first, as CSV text, lines ended by LF.
std::string format_csv(const DataTable& table, char delimiter);
// Writes format_csv(table, delimiter) to a file as write_text_file does, without ever
// holding the whole text.
void write_csv_file(const std::string& path, const DataTable& table, char delimiter);

// Writes text to a file through a ReplacedFile (engine/replaced_file.h): beside it, then
// renamed, or in place for a target that written_in_place names. Throws CsvError naming
// the file on failure.
void write_text_file(const std::string& path, std::string_view text);

}  // namespace velmora
