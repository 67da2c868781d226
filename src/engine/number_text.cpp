#include "engine/number_text.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <locale>

#include "engine/data_table.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// 0 until first use, then the separator in force.
std::atomic<char> g_separator{0};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

char locale_decimal_separator() {
    try {
        const std::locale user("");
        const char point = std::use_facet<std::numpunct<char>>(user).decimal_point();
        return point == ',' ? ',' : '.';
    } catch (const std::exception&) {
        return '.';
    }
}

char decimal_separator() {
    char current = g_separator.load();
    if (current == 0) {
        char expected = 0;
        g_separator.compare_exchange_strong(expected, locale_decimal_separator());
        current = g_separator.load();
    }
    return current;
}

void set_decimal_separator(char separator) {
    g_separator.store(separator);
}

ScopedDecimalSeparator::ScopedDecimalSeparator(char separator) : previous_(decimal_separator()) {
    set_decimal_separator(separator);
}

ScopedDecimalSeparator::~ScopedDecimalSeparator() {
    set_decimal_separator(previous_);
}

bool try_text_to_float(std::string_view text, double& value) {
    const std::string trimmed = trim(text);
    const char separator = decimal_separator();
    std::string normal;
    normal.reserve(trimmed.size());
    size_t i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
        negative = trimmed[i] == '-';
        ++i;
    }
    int mantissa_digits = 0;
    int integer_digits = 0;  // significant digits before the separator
    bool nonzero = false;
    while (i < trimmed.size() && is_digit(trimmed[i])) {
        if (trimmed[i] != '0' || nonzero) ++integer_digits;
        nonzero = nonzero || trimmed[i] != '0';
        normal += trimmed[i++];
        ++mantissa_digits;
    }
    int leading_fraction_zeros = 0;
    if (i < trimmed.size() && trimmed[i] == separator) {
        normal += '.';
        ++i;
        while (i < trimmed.size() && is_digit(trimmed[i])) {
            if (!nonzero && trimmed[i] == '0') ++leading_fraction_zeros;
            nonzero = nonzero || trimmed[i] != '0';
            normal += trimmed[i++];
            ++mantissa_digits;
        }
    }
    if (mantissa_digits == 0) return false;
    long exponent = 0;
    if (i < trimmed.size() && (trimmed[i] == 'E' || trimmed[i] == 'e')) {
        normal += 'e';
        ++i;
        bool exponent_negative = false;
        if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
            exponent_negative = trimmed[i] == '-';
            normal += trimmed[i++];
        }
        int exponent_digits = 0;
        while (i < trimmed.size() && is_digit(trimmed[i])) {
            if (exponent < 100000) exponent = exponent * 10 + (trimmed[i] - '0');
            normal += trimmed[i++];
            ++exponent_digits;
        }
        if (exponent_digits == 0) return false;
        if (exponent_negative) exponent = -exponent;
    }
    if (i != trimmed.size()) return false;

    double parsed = 0.0;
    const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), parsed);
    if (end != normal.data() + normal.size()) return false;
    if (error == std::errc::result_out_of_range) {
        // Too small to represent reads as zero; too large is not a number we can hold.
        const long magnitude =
            exponent + (integer_digits > 0 ? integer_digits : -leading_fraction_zeros);
        if (!nonzero || magnitude < 0) {
            parsed = 0.0;
        } else {
            return false;
        }
    } else if (error != std::errc()) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

double text_to_float(std::string_view text) {
    double value = 0.0;
    if (!try_text_to_float(text, value)) {
        throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
    }
    return value;
}

int text_to_int(std::string_view text) {
    const std::string trimmed = trim(text);
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (trimmed.empty() || error != std::errc() || stop != end || begin == end) {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    }
    return value;
}

std::string float_to_text(double value, char separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0.0) return "0";

    // Fifteen significant digits, rounded: d.dddddddddddddde[+-]x
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, 14);
    const std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e_pos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e_pos)) {
        if (is_digit(c)) digits += c;
    }
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e_pos + 1);
    if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string text = value < 0 ? "-" : "";
    if (exponent >= -5 && exponent <= 14) {
        if (exponent >= 0) {
            const size_t whole = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                text += digits + std::string(whole - digits.size(), '0');
            } else {
                text += digits.substr(0, whole) + separator + digits.substr(whole);
            }
        } else {
            text += std::string("0") + separator +
                    std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        text += digits[0];
        if (digits.size() > 1) text += separator + digits.substr(1);
        text += 'E';
        text += std::to_string(exponent);
    }
    return text;
}

std::string float_to_text(double value) {
    return float_to_text(value, decimal_separator());
}

}  // namespace velmora
