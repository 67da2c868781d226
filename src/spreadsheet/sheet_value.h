#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A failure of a spreadsheet operation or of a workbook file. The message is the one the
// user sees.
class SpreadsheetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A call that the spreadsheet application, though running, did not answer and that was
// given up: unlike an application that cannot be reached, starting it is no remedy.
class SpreadsheetNoAnswer : public SpreadsheetError {
  public:
    using SpreadsheetError::SpreadsheetError;
};

// The grid of a worksheet: rows and columns from 1 up to these bounds.
inline constexpr int max_sheet_rows = 1048576;
inline constexpr int max_sheet_columns = 16384;

// The number format of factors and ratios (three decimals), in the invariant form that
// workbook files store (a point as the decimal mark whatever the system uses). Other
// values keep General, which shows their significant digits: an N0 of 1.07E-06 would
// show as 0.000.
inline constexpr std::string_view factor_number_format = "0.000";
// The number format of a date cell, and the one a date value gets when its cell had none.
inline constexpr std::string_view date_cell_format = "d mmmm yyyy";
// The format of cells without one.
inline constexpr std::string_view general_format = "General";

// A typed spreadsheet value. Dates are numbers under a date format: their `number` is the
// serial day of the 1900 date system (1 = 1 January 1900, with the fictitious
// 29 February 1900 as day 60), the fraction the time of day.
struct SheetValue {
    enum class Kind { empty, number, text, date };

    Kind kind = Kind::empty;
    double number = 0.0;
    std::string text;

    // A number; infinity and NaN are no spreadsheet numbers and become the text "#NUM!".
    static SheetValue of_number(double value);
    static SheetValue of_text(std::string value);
    static SheetValue of_date(double serial);

    bool is_empty() const { return kind == Kind::empty; }
    bool operator==(const SheetValue&) const = default;
};

// A two-dimensional block of values indexed [row, column], both from 1.
class Block {
  public:
    Block() = default;
    Block(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    const SheetValue& at(int row, int column) const;
    SheetValue& at(int row, int column);

  private:
    int rows_ = 0;
    int columns_ = 0;
    std::vector<SheetValue> values_;
};

// A rectangle of cells, columns and rows from 1, bounds included.
struct CellRange {
    int first_col = 1;
    int last_col = 1;
    int first_row = 1;
    int last_row = 1;

    int columns() const { return last_col - first_col + 1; }
    int rows() const { return last_row - first_row + 1; }
};

// A number format over a rectangle of a block, rows and columns of the block from 1.
struct FormatArea {
    CellRange cells;
    std::string format;
};

// The number formats a block is written with: General on every cell, then each area's
// format over its cells, in order (a later area over an earlier one).
struct BlockFormats {
    std::vector<FormatArea> areas;

    // The format of the block cell at [row, column].
    std::string_view at(int row, int column) const;
};

// Column letters to column number: A = 1, Z = 26, AA = 27; lower case is accepted and an
// empty text gives 0.
int columnnumber(std::string_view letters);
// Column number to letters: 1 = A, 28 = AB.
std::string column_letters(int column);
// "B7" for column 2, row 7.
std::string cell_reference(int column, int row);
// "A1:C5", the text that messages use for a range.
std::string range_reference(const CellRange& range);

// A table cell's text as the value a writer puts into a sheet: a number when the whole
// text converts (system decimal separator), the text itself otherwise.
SheetValue cellvalue(std::string_view text);

// The text a cell holds once `text` is written into it. A leading apostrophe marks a text
// that would otherwise be taken for a number, a date or a time when typed ("'007",
// "'31.12.2026", the corrected-data sheet's date cell) and is dropped before such a text;
// any other text keeps it ("'quoted" stays "'quoted").
std::string_view text_as_stored(std::string_view text);

// True when a number format shows a calendar date (day, month or year), not only a time
// of day or a plain number.
bool is_date_format(std::string_view format);

// A day of the proleptic Gregorian calendar.
struct CivilDate {
    int year = 1900;
    int month = 1;
    int day = 1;
    bool operator==(const CivilDate&) const = default;
};

// A date as its ISO text yyyy-mm-dd.
std::string iso_date(const CivilDate& date);

// The serial day of the 1900 date system for a date from 1 January 1900 to 31 December
// 9999; nothing outside those days.
std::optional<double> date_serial(const CivilDate& date);
// The date of a serial day of the 1900 date system (its fraction ignored); nothing for a
// serial outside 1 to 2958465.
std::optional<CivilDate> serial_date(double serial);
// Days between the two date systems: a 1904-system serial plus this is the 1900 serial.
inline constexpr double date1904_offset = 1462.0;

}  // namespace velmora
