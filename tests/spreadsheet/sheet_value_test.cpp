/*
 * Checks the functions beneath a sheet: column letters and cell references, typed text read as a
 * number or kept as text, date formats told from other formats, and calendar dates converted to
 * serial day numbers and back. Most tests walk a table of cases and print the input on failure.
 * The decimal separator is a setting outside the arguments, so the number test switches it through
 * a scoped object for one case at a time.
 */
#include "spreadsheet/sheet_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/number_text.h"

namespace velmora {
namespace {

TEST(ColumnNumber, TurnsLettersIntoColumnNumbers) {
    const struct {
        const char* letters;
        int number;
    } cases[] = {{"", 0},    {"A", 1},   {"a", 1},    {"Z", 26},    {"AA", 27},    {"aa", 27},
                 {"AZ", 52}, {"BA", 53}, {"ZZ", 702}, {"AAA", 703}, {"XFD", 16384}};
    for (const auto& c : cases) {
        EXPECT_EQ(columnnumber(c.letters), c.number) << c.letters;
        // Zero stands for no column and has no letters to turn back into. The way back gives
        // capitals, so "aa" is compared as "AA".
        if (c.number > 0) {
            std::string upper = c.letters;
            for (char& letter : upper) letter = static_cast<char>(std::toupper(letter));
            EXPECT_EQ(column_letters(c.number), upper);
        }
    }
}

TEST(ColumnNumber, NamesCellsAndRanges) {
    // The column comes before the row: 28 is 26 + 2, which gives AB. A CellRange lists both
    // columns first, then both rows.
    EXPECT_EQ(cell_reference(28, 7), "AB7");
    EXPECT_EQ(range_reference(CellRange{1, 3, 2, 5}), "A2:C5");
}

TEST(CellValue, NumbersFollowTheSystemSeparator) {
    const struct {
        char separator;
        const char* text;
        SheetValue::Kind kind;
        double number;
    } cases[] = {
        {'.', "12", SheetValue::Kind::number, 12.0},
        {'.', "-999", SheetValue::Kind::number, -999.0},
        {'.', "0.5", SheetValue::Kind::number, 0.5},
        {'.', "1E5", SheetValue::Kind::number, 1e5},
        {'.', " 7 ", SheetValue::Kind::number, 7.0},
        {'.', "1,5", SheetValue::Kind::text, 0.0},
        {',', "1,5", SheetValue::Kind::number, 1.5},
        {',', "1.5", SheetValue::Kind::text, 0.0},
        {'.', "abc", SheetValue::Kind::text, 0.0},
        {'.', "", SheetValue::Kind::text, 0.0},
        {'.', "nan", SheetValue::Kind::text, 0.0},
        {'.', "inf", SheetValue::Kind::text, 0.0},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop: "1,5" is text under a point but 1.5 under a comma.
        ScopedDecimalSeparator separator(c.separator);
        const SheetValue value = cellvalue(c.text);
        EXPECT_EQ(value.kind, c.kind) << c.text << " with " << c.separator;
        if (c.kind == SheetValue::Kind::number) {
            EXPECT_DOUBLE_EQ(value.number, c.number) << c.text;
        } else {
            EXPECT_EQ(value.text, c.text);
        }
    }
}

TEST(SheetValueTest, NonFiniteNumbersBecomeAnErrorText) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(SheetValue::of_number(bad), SheetValue::of_text("#NUM!"));
        EXPECT_EQ(SheetValue::of_date(bad), SheetValue::of_text("#NUM!"));
    }
}

TEST(DateFormat, TellsCalendarDatesFromNumbersAndTimes) {
    const struct {
        const char* format;
        bool date;
    } cases[] = {
        {"General", false},     {"0.000", false},     {"#,##0.00", false},
        {"0.00E+00", false},    {"@", false},         {"0%", false},
        {"d mmmm yyyy", true},  {"mm-dd-yy", true},   {"m/d/yy h:mm", true},
        {"mmm", true},          {"yyyy", true},       {"[$-409]mmmm d, yyyy", true},
        {"dd/mm/yyyy;@", true}, {"h:mm", false},      {"h:mm:ss AM/PM", false},
        {"mm:ss", false},       {"[h]:mm:ss", false}, {"0 \"days\"", false},
        {"0\\d", false},        {"[Red]0.00", false},
    };
    // An m means months or minutes by its neighbours: "mm-dd-yy" is a date, "mm:ss" is not.
    // Letters in quotes, after a backslash or in a colour such as [Red] do not count.
    for (const auto& c : cases) EXPECT_EQ(is_date_format(c.format), c.date) << c.format;
}

TEST(DateSerial, CountsDaysOfThe1900System) {
    const struct {
        CivilDate date;
        double serial;
    } cases[] = {
        {{1900, 1, 1}, 1},      {{1900, 1, 31}, 31},    {{1900, 2, 28}, 59},
        {{1900, 2, 29}, 60},    {{1900, 3, 1}, 61},     {{1904, 1, 1}, 1462},
        {{2020, 1, 15}, 43845}, {{2024, 2, 29}, 45351}, {{9999, 12, 31}, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(date_serial(c.date), c.serial) << c.date.year << "-" << c.date.month;
        // The fraction is a time of day, 0.75 being 18:00, and must not move the date. Serial 60
        // is 29 February 1900, a day the calendar never had but this system counts.
        EXPECT_EQ(serial_date(c.serial + 0.75), c.date) << c.serial;
    }
    EXPECT_EQ(serial_date(0.0), std::nullopt);
    // One past 31 December 9999, which is serial 2958465.
    EXPECT_EQ(serial_date(2958466.0), std::nullopt);
    EXPECT_EQ(serial_date(std::nan("")), std::nullopt);
    EXPECT_EQ(date_serial({1899, 12, 31}), std::nullopt);
    EXPECT_EQ(date_serial({2023, 2, 29}), std::nullopt);
    EXPECT_EQ(date_serial({2023, 13, 1}), std::nullopt);
    // The first day of the 1904 system lies date1904_offset days after serial 0.
    EXPECT_EQ(serial_date(0.0 + date1904_offset), (CivilDate{1904, 1, 1}));
}

}  // namespace
}  // namespace velmora
