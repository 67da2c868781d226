/*
 * Checks number formatting and parsing in two ways: against tables of literal expectations, and
 * against the naive string-building versions over edge cases and pseudo-random doubles. The
 * decimal separator is shared state, so tests that read text set it first or hold a
 * ScopedDecimalSeparator, while the table and comparison tests for writing pass it as an argument.
 * The comparisons demand identical text or exactly equal values, since a tolerance would hide
 * errors in the last digit.
 */
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "naive_reference.h"

namespace velmora {
namespace {

struct FormatCase {
    double value;
    const char* text;
};

// The cases sit around the limits of the fixed form, 0.00001 and 123456789012345, and where
// rounding leaves zeros to trim: 14.142135623730951 becomes 14.1421356237310 and is written
// without the last 0.
TEST(NumberText, WritesTheGeneralFormWithFifteenDigits) {
    const FormatCase cases[] = {
        {0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {10.0 * std::sqrt(2.0), "14.142135623731"},
        {1.0 / 3.0, "0.333333333333333"},
        {1.5e-7, "1.5E-7"},
        {1e20, "1E20"},
        {-1.25e-12, "-1.25E-12"},
        {0.00001, "0.00001"},
        {0.0000099, "9.9E-6"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},
        {2.0 / 3.0 * 1e-3, "0.000666666666666667"},
    };
    for (const auto& c : cases) EXPECT_EQ(float_to_text(c.value, '.'), c.text) << c.value;
}

TEST(NumberText, UsesTheProcessSeparatorBothWays) {
    ScopedDecimalSeparator comma(',');
    EXPECT_EQ(float_to_text(-3.2), "-3,2");
    EXPECT_EQ(float_to_text(1.5e-7), "1,5E-7");
    EXPECT_DOUBLE_EQ(text_to_float("-3,2"), -3.2);
    // With a comma in force the point is an ordinary invalid character, not a second accepted
    // separator.
    EXPECT_THROW(text_to_float("3.2"), ConversionError);
}

TEST(NumberText, SeparatorIsRestoredOnEveryPath) {
    set_decimal_separator('.');
    try {
        // The guard must live inside the try block: unwinding then destroys it before the handler
        // runs, and the check after the block sees the restored separator.
        ScopedDecimalSeparator comma(',');
        throw std::runtime_error("import failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(decimal_separator(), '.');
}

TEST(NumberText, ReadsDecimalNotation) {
    set_decimal_separator('.');
    const std::pair<const char*, double> cases[] = {
        {"1.5E-7", 1.5e-7}, {"1e+5", 1e5}, {"-999", -999.0}, {" 12 ", 12.0},  {"+4", 4.0},
        {".5", 0.5},        {"3.", 3.0},   {"2E3", 2000.0},  {"1e-400", 0.0}, {"-0", -0.0},
    };
    // This comparison treats -0.0 and 0.0 as equal, so for "-0" it proves only that the text is
    // accepted. The sign of zero is checked in the comparison with the naive reader.
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(text_to_float(text), value) << text;
}

TEST(NumberText, RefusesWhatIsNotANumber) {
    set_decimal_separator('.');
    for (const char* text :
         {"", "n.d.", "1-2", "1e", "inf", "nan", "1,5", "0x10", "1e999", "- 1"}) {
        try {
            text_to_float(text);
            // Reached only when no exception was thrown. ADD_FAILURE records the text and lets the
            // loop go on to the remaining ones.
            ADD_FAILURE() << text;
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + text + "' is not a valid floating point value");
        }
    }
}

TEST(NumberText, ReadsIntegers) {
    EXPECT_EQ(text_to_int("42"), 42);
    EXPECT_EQ(text_to_int("-7"), -7);
    try {
        text_to_int("4.2");
        ADD_FAILURE();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'4.2' is not a valid integer value");
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Doubles whose text is decided at an edge: the bounds of the fixed form, rounding to
// 15 digits that carries into a new digit or exponent, ties, denormals, the extremes.
TEST(NumberText, WritesWhatTheStringBuildingFormWrites) {
    // Neighbouring entries fall on different sides of a rule: 999999999999999.4 keeps fifteen
    // digits in fixed form, while 999999999999999.5 carries into 1E15.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  0.5,
                                  2.5,
                                  1e15,
                                  1e15 - 1,
                                  999999999999999.4,
                                  999999999999999.5,
                                  99999999999999.95,
                                  1e14,
                                  1e-5,
                                  9.9999999999999995e-6,
                                  0.0000099999999999999999,
                                  1.00000000000000005e-5,
                                  1e-6,
                                  123456789012345.6,
                                  0.000123456789012345678,
                                  1.234567890123455,
                                  1.234567890123465,
                                  0.30000000000000004,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  2.2250738585072009e-308,
                                  1.7976931348623157e308,
                                  -1.7976931348623157e308,
                                  1e21,
                                  1e100,
                                  1e-100,
                                  9.5,
                                  0.95,
                                  0.000095,
                                  95e13,
                                  9.5e14,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // The constant seed gives the same values on every run of a build, so a mismatch can be
    // reproduced.
    std::mt19937_64 rng(99);
    for (int k = 0; k < 20000; ++k) {
        // Any bit pattern, and numbers of the magnitudes that corrected values take.
        double any;
        const uint64_t bits = rng();
        // Copying the bytes is the defined way to view the bits as a double. Random bits also
        // produce NaNs, denormals and very large exponents.
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        // Shifting by 11 leaves 53 bits, which a double holds exactly. Scaling by 2^-53 gives a
        // number in [0, 1), and the power of ten runs from -22 to 21.
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -53) *
                         std::pow(10.0, static_cast<int>(rng() % 44) - 22));
    }
    // Doubles next to midpoints between two fifteen-digit numbers, where rounding the
    // shortest text instead of the value would go the wrong way.
    for (int k = 0; k < 20000; ++k) {
        char text[40];
        // One digit, fourteen padded digits and a final 5 put the 5 in sixteenth place, halfway
        // between two fifteen-digit numbers. The padding matters: 42 must give 1.000000000000425,
        // because 1.425 would be no midpoint at all.
        std::snprintf(text, sizeof text, "%llu.%014llu5e%d",
                      static_cast<unsigned long long>(1 + rng() % 9),
                      static_cast<unsigned long long>(rng() % 100000000000000ULL),
                      static_cast<int>(rng() % 40) - 20);
        const double near = std::strtod(text, nullptr);
        values.push_back(near);
        // The parsed double may lie on either side of the decimal midpoint. Adding the next double
        // towards zero and the next one away from it makes sure that both rounding directions
        // occur.
        values.push_back(std::nextafter(near, 0.0));
        values.push_back(std::nextafter(near, 1e300));
    }
    for (const double v : values) {
        for (const char separator : {'.', ','}) {
            for (const double signed_value : {v, -v}) {
                // Stops at the first mismatch, as one fault could otherwise repeat across some
                // hundred thousand values. The hexfloat output identifies the double exactly,
                // which the default precision would not.
                ASSERT_EQ(float_to_text(signed_value, separator),
                          naive::float_to_text(signed_value, separator))
                    << std::hexfloat << signed_value;
            }
        }
    }
}

// Both readers must agree on whether a text is a number and, if it is, on the exact value. Most
// texts are tried under both separators because "1.5" and "1,5" swap roles between them.
TEST(NumberText, ReadsWhatTheStringBuildingFormReads) {
    const char* const texts[] = {
        "",
        " ",
        "1",
        " 1",
        "1 ",
        "\t1\r\n",
        "+1",
        "-1",
        "--1",
        "+-1",
        "1.5",
        "1,5",
        ".5",
        ",5",
        "5.",
        "5,",
        ".",
        ",",
        "1e5",
        "1E5",
        "1e+5",
        "1e-5",
        "1e",
        "1e+",
        "e5",
        "1.5e3",
        "1,5E3",
        "1.2.3",
        "1,2,3",
        "1.2,3",
        "0",
        "-0",
        "0.0",
        "000.000",
        "1e-400",
        "-1e-400",
        "0e999",
        "0.000e999",
        "1e400",
        "1e308",
        "1.8e308",
        "123456789012345678901234567890",
        "0.0000000000000000000000000000000000001e-300",
        "1 2",
        "- 1",
        "1-2",
        "n.d.",
        "-999",
        "NaN",
        "inf",
        "0x10",
        "1e99999999999",
        "1e-99999999999",
        "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899"};
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    // Longer than any number written by hand, with either separator.
    all.push_back(" " + std::string(150, '4') + ",25 ");
    all.push_back(std::string(150, '4') + ".25e-2");
    // The value is 1e-401, too small for a double without any exponent in the text. The naive
    // reader counts 400 leading zeros, gets a magnitude of -400 and returns zero; with '.' as
    // separator the same text is refused.
    all.push_back("0," + std::string(400, '0') + "1");
    for (const char separator : {'.', ','}) {
        // The engine's reader takes the separator from the shared setting and the naive one takes
        // it as an argument, so the guard keeps the two in step.
        ScopedDecimalSeparator guard(separator);
        for (const std::string& text : all) {
            // None of the texts reads as 7, so a reader that reports success without storing a
            // value shows up as a mismatch.
            double expected = 7.0;
            double actual = 7.0;
            const bool expected_ok = naive::try_text_to_float(text, separator, expected);
            ASSERT_EQ(try_text_to_float(text, actual), expected_ok) << text << " " << separator;
            if (expected_ok) {
                // Equality cannot tell -0.0 from 0.0, so the sign is compared separately; "-0" and
                // "-1e-400" depend on it.
                EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << text;
                EXPECT_EQ(actual, expected) << text << " " << separator;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
