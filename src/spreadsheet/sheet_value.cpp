#include "spreadsheet/sheet_value.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/number_text.h"

namespace velmora {

SheetValue SheetValue::of_number(double value) {
    if (!std::isfinite(value)) return of_text("#NUM!");
    SheetValue result;
    result.kind = Kind::number;
    result.number = value;
    return result;
}

SheetValue SheetValue::of_text(std::string value) {
    SheetValue result;
    result.kind = Kind::text;
    result.text = std::move(value);
    return result;
}

// Goes through of_number first, so an infinite or NaN serial stays the text "#NUM!" and is not
// relabelled as a date.
SheetValue SheetValue::of_date(double serial) {
    SheetValue result = of_number(serial);
    if (result.kind == Kind::number) result.kind = Kind::date;
    return result;
}

// The cast widens the product before it is formed, so rows times columns is not computed in int.
// The cells start as empty values.
Block::Block(int rows, int columns)
    : rows_(rows), columns_(columns), values_(static_cast<size_t>(rows) * columns) {}

// Cells lie row after row: in a block of 3 columns, row 2, column 1 is index (2 - 1) * 3 + 0 = 3.
// The position is not checked, so the caller must stay within 1 to rows() and 1 to columns().
const SheetValue& Block::at(int row, int column) const {
    return values_[static_cast<size_t>(row - 1) * columns_ + (column - 1)];
}

SheetValue& Block::at(int row, int column) {
    return values_[static_cast<size_t>(row - 1) * columns_ + (column - 1)];
}

std::string_view BlockFormats::at(int row, int column) const {
    for (auto area = areas.rbegin(); area != areas.rend(); ++area) {
        const CellRange& cells = area->cells;
        if (row >= cells.first_row && row <= cells.last_row && column >= cells.first_col &&
            column <= cells.last_col) {
            return area->format;
        }
    }
    return general_format;
}

// Reads the letters as base-26 digits from the right, with A as 1: "AB" gives 2 + 26 * 1 = 28. The
// sum is a double because a long text exceeds int, and the result is then clamped to the int
// range.
int columnnumber(std::string_view letters) {
    double sum = 0.0;
    double weight = 1.0;
    for (size_t k = letters.size(); k-- > 0;) {
        char letter = letters[k];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        sum += weight * (letter - 'A' + 1);
        weight *= 26.0;
    }
    const double rounded = std::round(sum);
    if (rounded > INT_MAX) return INT_MAX;
    if (rounded < INT_MIN) return INT_MIN;
    return static_cast<int>(rounded);
}

// There is no digit for zero, hence the column - 1 in both steps. For 52, 51 % 26 = 25 gives Z and
// 51 / 26 = 1 gives A, so "AZ". Zero and negative columns give an empty text.
std::string column_letters(int column) {
    std::string letters;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

std::string cell_reference(int column, int row) {
    return column_letters(column) + std::to_string(row);
}

std::string range_reference(const CellRange& range) {
    return cell_reference(range.first_col, range.first_row) + ":" +
           cell_reference(range.last_col, range.last_row);
}

namespace {

// Whether a text is one a spreadsheet takes for a number, a date or a time when typed:
// digits with the signs, separators and marks of such entries ("007", "-1.5e3",
// "31.12.2026", "12:30", "50%").
bool typed_as_number(std::string_view text) {
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (std::string_view("+-.,:/ eE%").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit && ((text.front() >= '0' && text.front() <= '9') ||
                     std::string_view("+-.,").find(text.front()) != std::string_view::npos);
}

}  // namespace

std::string_view text_as_stored(std::string_view text) {
    if (text.starts_with('\'') && typed_as_number(text.substr(1))) return text.substr(1);
    return text;
}

SheetValue cellvalue(std::string_view text) {
    double number = 0.0;
    if (try_text_to_float(text, number)) return SheetValue::of_number(number);
    return SheetValue::of_text(std::string(text));
}

// Returns as soon as a part of a date is certain. "d mmmm yyyy" ends at its first letter; in
// "mm:ss" the m waits until the s makes it a minute, so the result is false.
bool is_date_format(std::string_view format) {
    // Walks the format codes outside quoted literals, escapes and bracketed parts. An "m"
    // right after an hour or right before a second is a minute, any other is a month.
    bool last_was_hour = false;
    bool pending_m = false;  // an "m" whose meaning depends on what follows
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        switch (c) {
            case '"': {
                const size_t close = format.find('"', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                continue;
            }
            case '\\':
            case '_':
            case '*':
                // The character after one of these is not a format code, so it is passed over even
                // when it is a d or an m.
                ++i;
                continue;
            case '[': {
                const size_t close = format.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                // [h], [m] and [s] are elapsed time; anything else in brackets (colours,
                // locales, conditions) shows no part of a date.
                const std::string_view inside = format.substr(i + 1, close - i - 1);
                // Matches a run of one letter in either case, such as [hh], but not a word like
                // [Red].
                const auto all_of = [&](char letter) {
                    return !inside.empty() &&
                           inside.find_first_not_of(
                               std::string{letter, static_cast<char>(std::toupper(letter))}) ==
                               std::string_view::npos;
                };
                if (all_of('h')) {
                    last_was_hour = true;
                } else if (all_of('s')) {
                    pending_m = false;
                }
                i = close;
                continue;
            }
            case 'd':
            case 'y':
                return true;
            case 'h':
                if (pending_m) return true;
                last_was_hour = true;
                continue;
            case 'a': {
                // AM/PM and A/P mark the half of the day, not a month.
                std::string lower;
                // Five characters are enough to recognise the longer marker. Skipping it whole
                // keeps its m from being read as a month.
                for (size_t k = i; k < format.size() && k < i + 5; ++k)
                    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(format[k])));
                if (lower.starts_with("am/pm")) {
                    i += 4;
                } else if (lower.starts_with("a/p")) {
                    i += 2;
                } else if (pending_m) {
                    return true;
                }
                continue;
            }
            case 's':
                pending_m = false;
                last_was_hour = false;
                continue;
            case 'm':
                if (pending_m) continue;  // the rest of the same run
                if (last_was_hour) {
                    last_was_hour = false;
                    // The rest of the run must go too: with the hour flag cleared, the second m of
                    // "h:mm" would otherwise be held as a possible month.
                    while (i + 1 < format.size() && (format[i + 1] == 'm' || format[i + 1] == 'M'))
                        ++i;
                    continue;
                }
                pending_m = true;
                continue;
            // These leave both flags alone, so an hour or a waiting m still reaches across the
            // separator, as in "h:mm".
            case ';':
            case ':':
            case ' ':
            case '.':
            case ',':
            case '0':
                continue;
            default:
                if (pending_m && std::isalpha(static_cast<unsigned char>(c))) return true;
                continue;
        }
    }
    // An m that no second followed is a month, so "mmm" alone is a date format.
    return pending_m;
}

namespace {

// Days since 1 January 1970 of a proleptic Gregorian date.
long days_from_civil(long y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end and keeps the month
    // lengths before it regular. January and February therefore belong to the year before.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and the last number moves day 0 to 1 January 1970. That date
    // has era 4 and day 135080 within it: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of days_from_civil, going from era to year to day within the March-based year, then
// back to a year that starts in January.
CivilDate civil_from_days(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return CivilDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr double last_serial = 2958465.0;  // 31 December 9999

}  // namespace

std::string iso_date(const CivilDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// With 30 December 1899 as day 0, 1 March 1900 is 61, right after the extra day 60. Earlier days
// of 1900 would come out one too high that way, so they are counted directly: 28 February is 31 +
// 28 = 59.
std::optional<double> date_serial(const CivilDate& date) {
    if (date.year < 1900 || date.year > 9999 || date.month < 1 || date.month > 12) {
        return std::nullopt;
    }
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days_in_month = month_days[date.month - 1];
    // The 1900 system counts a 29 February 1900 that the calendar does not have.
    if (date.month == 2 && (is_leap(date.year) || date.year == 1900)) days_in_month = 29;
    if (date.day < 1 || date.day > days_in_month) return std::nullopt;
    if (date.year == 1900 && date.month <= 2) {
        return (date.month - 1) * 31.0 + date.day;
    }
    return static_cast<double>(days_from_civil(date.year, date.month, date.day) -
                               days_from_civil(1899, 12, 30));
}

std::optional<CivilDate> serial_date(double serial) {
    // Written as a negated condition so that NaN, for which both comparisons are false, is refused
    // too. The upper bound lets a time of day on the last day through.
    if (!(serial >= 1.0 && serial < last_serial + 1.0)) return std::nullopt;
    const long day = static_cast<long>(std::floor(serial));
    // Serial 45 is 14 February. Day 60 has no real date behind it and is returned as the 29
    // February that date_serial accepts, so the two functions agree in both directions.
    if (day < 60) return CivilDate{1900, day <= 31 ? 1 : 2, day <= 31 ? int(day) : int(day - 31)};
    if (day == 60) return CivilDate{1900, 2, 29};
    return civil_from_days(days_from_civil(1899, 12, 30) + day);
}

}  // namespace velmora
