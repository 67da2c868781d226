/*
 * Checks the text that cell_display_text gives for a cell value under a spreadsheet number format.
 * The cases sit in tables of value, format and expected text, and a loop in the same test compares
 * them one by one. The result also depends on two process-wide settings, so the fixture fixes the
 * default QLocale and the tests set the decimal separator for their own scope before they format
 * anything.
 */
#include "gui/cell_text.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "engine/number_text.h"

namespace velmora {
namespace {

struct FormatCase {
    SheetValue value;
    const char* format;
    const char* shown;
};

// Builds a serial whose whole part is the day and whose fraction is the time: 0.75 is 18:00, and
// 0.5 + 90.0 / 86400 is 12:01:30. The day must exist in the calendar, because the result of
// date_serial is dereferenced directly.
double date(int year, int month, int day, double time = 0.0) {
    return *date_serial({year, month, day}) + time;
}

class CellTextTest : public ::testing::Test {
  protected:
    // Month and day names such as "December" and "Mon" would otherwise follow the machine's
    // language. The destructor sets the system locale, not whatever default was in force before.
    CellTextTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    ~CellTextTest() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(CellTextTest, NumbersUnderTheirFormats) {
    ScopedDecimalSeparator point('.');
    // A half rounds away from zero (2.5 under "0" is 3), and a negative that rounds to zero loses
    // its sign. With two sections the second one takes negatives without their minus, so -5 gives
    // (5.00); a third section takes zero.
    const FormatCase cases[] = {
        // The block format of the program's writes.
        {SheetValue::of_number(12), "0.000", "12.000"},
        {SheetValue::of_number(-999), "0.000", "-999.000"},
        {SheetValue::of_number(1234.5678), "0.000", "1234.568"},
        {SheetValue::of_number(2.5), "0", "3"},
        // General as the program writes numbers.
        {SheetValue::of_number(0.5), "General", "0.5"},
        {SheetValue::of_number(1e20), "General", "1E20"},
        {SheetValue::of_number(-0.125), "", "-0.125"},
        {SheetValue::of_number(1234567.891), "#,##0.00", "1,234,567.89"},
        {SheetValue::of_number(999.999), "#,##0.00", "1,000.00"},
        {SheetValue::of_number(0.256), "0%", "26%"},
        {SheetValue::of_number(0.5), "0.0%", "50.0%"},
        {SheetValue::of_number(12345), "0.00E+00", "1.23E+04"},
        {SheetValue::of_number(0.00012), "0.0E+00", "1.2E-04"},
        // Rounding carries the mantissa into the next power of ten.
        {SheetValue::of_number(9.999), "0.0E+00", "1.0E+01"},
        {SheetValue::of_number(4.9e-324), "0.0E+00", "4.9E-324"},
        {SheetValue::of_number(1.5), "0.0000000000000000000000000000000000000000",
         "1.500000000000000000000000000000"},
        {SheetValue::of_number(0.5), "#.##", ".5"},
        {SheetValue::of_number(-0.0001), "0.00", "0.00"},
        {SheetValue::of_number(3), "0.0 \"kg\"", "3.0 kg"},
        {SheetValue::of_number(3.14159), "[Red]0.00", "3.14"},
        {SheetValue::of_number(-5), "0.00;(0.00)", "(5.00)"},
        {SheetValue::of_number(5), "0.00;(0.00)", "5.00"},
        {SheetValue::of_number(0), "0.0;-0.0;\"none\"", "none"},
        {SheetValue::of_number(7), "\\$0", "$7"},
        // Texts and empty cells show as they are, whatever the format.
        {SheetValue::of_text("abc"), "0.000", "abc"},
        {SheetValue{}, "0.000", ""},
    };
    for (const FormatCase& c : cases) {
        // The format and the number are added to a failure because the loop gives no other hint of
        // which row failed.
        EXPECT_EQ(cell_display_text(c.value, c.format).toStdString(), c.shown)
            << c.format << " " << c.value.number;
    }
}

TEST_F(CellTextTest, NumbersWithADecimalComma) {
    ScopedDecimalSeparator comma(',');
    // The format strings keep "." for decimals and "," for groups; just the output changes. Under
    // "#,##0.00" 1234.5 therefore becomes 1.234,50, with the two signs swapped.
    const FormatCase cases[] = {
        {SheetValue::of_number(1.5), "0.000", "1,500"},
        {SheetValue::of_number(1234.5), "#,##0.00", "1.234,50"},
        {SheetValue::of_number(0.25), "General", "0,25"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(cell_display_text(c.value, c.format).toStdString(), c.shown) << c.format;
    }
}

TEST_F(CellTextTest, DatesAndTimes) {
    ScopedDecimalSeparator point('.');
    // The time comes from the fraction of the serial: 1.5 days under "[h]" is 1.5 * 24 = 36 hours,
    // while 0.5 under "mm:ss" is noon, with zero minutes and seconds.
    const FormatCase cases[] = {
        // The date cell of the corrected-data block.
        {SheetValue::of_date(date(2026, 12, 21)), "d mmmm yyyy", "21 December 2026"},
        {SheetValue::of_date(date(2026, 3, 5)), "dd.mm.yyyy", "05.03.2026"},
        {SheetValue::of_date(date(2026, 12, 21)), "ddd d mmm yy", "Mon 21 Dec 26"},
        {SheetValue::of_date(date(2026, 12, 21)), "dddd", "Monday"},
        // "m" after an hour or before a second is a minute.
        {SheetValue::of_date(date(2026, 12, 21, 0.75)), "yyyy-mm-dd hh:mm", "2026-12-21 18:00"},
        {SheetValue::of_date(date(2026, 1, 2, 0.5 + 90.0 / 86400)), "m/d h:mm:ss", "1/2 12:01:30"},
        {SheetValue::of_number(0.5), "h:mm AM/PM", "12:00 PM"},
        {SheetValue::of_number(0.25), "h:mm a/p", "6:00 A"},
        // Elapsed hours go past a day.
        {SheetValue::of_number(1.5), "[h]:mm", "36:00"},
        {SheetValue::of_number(0.5), "mm:ss", "00:00"},
        // A serial outside the calendar shows as the number it is.
        {SheetValue::of_date(-3), "d mmmm yyyy", "-3"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(cell_display_text(c.value, c.format).toStdString(), c.shown)
            << c.format << " " << c.value.number;
    }
}

}  // namespace
}  // namespace velmora
