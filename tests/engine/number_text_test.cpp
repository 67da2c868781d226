#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

struct FormatCase {
    double value;
    const char* text;
};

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
    EXPECT_THROW(text_to_float("3.2"), ConversionError);
}

TEST(NumberText, SeparatorIsRestoredOnEveryPath) {
    set_decimal_separator('.');
    try {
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
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(text_to_float(text), value) << text;
}

TEST(NumberText, RefusesWhatIsNotANumber) {
    set_decimal_separator('.');
    for (const char* text :
         {"", "n.d.", "1-2", "1e", "inf", "nan", "1,5", "0x10", "1e999", "- 1"}) {
        try {
            text_to_float(text);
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
