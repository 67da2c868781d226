#include "engine/number_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>

#include "engine/data_table.h"

namespace velmora {
namespace {

// 0 until first use, then the separator in force.
std::atomic<char> g_separator{0};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The text without the blanks (spaces, tabs, line breaks) around it.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

char* append(char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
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
    text = trimmed(text);
    const char separator = decimal_separator();
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t number_begin = i;
    size_t separator_at = std::string_view::npos;
    int mantissa_digits = 0;
    int integer_digits = 0;  // significant digits before the separator
    bool nonzero = false;
    while (i < text.size() && is_digit(text[i])) {
        if (text[i] != '0' || nonzero) ++integer_digits;
        nonzero = nonzero || text[i] != '0';
        ++i;
        ++mantissa_digits;
    }
    int leading_fraction_zeros = 0;
    if (i < text.size() && text[i] == separator) {
        separator_at = i;
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            if (!nonzero && text[i] == '0') ++leading_fraction_zeros;
            nonzero = nonzero || text[i] != '0';
            ++i;
            ++mantissa_digits;
        }
    }
    if (mantissa_digits == 0) return false;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        int exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) {
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
            ++i;
            ++exponent_digits;
        }
        if (exponent_digits == 0) return false;
        if (exponent_negative) exponent = -exponent;
    }
    if (i != text.size()) return false;

    // The number without its sign, with '.' as the separator that std::from_chars reads.
    std::string_view number = text.substr(number_begin);
    char small[128];
    std::string large;
    if (separator_at != std::string_view::npos && separator != '.') {
        char* copy = small;
        if (number.size() > sizeof small) {
            large.assign(number);
            copy = large.data();
        } else {
            std::copy(number.begin(), number.end(), small);
        }
        copy[separator_at - number_begin] = '.';
        number = std::string_view(copy, number.size());
    }
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (end != number.data() + number.size()) return false;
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
    const std::string_view number = trimmed(text);
    const char* begin = number.data();
    const char* end = begin + number.size();
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (number.empty() || error != std::errc() || stop != end || begin == end) {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    }
    return value;
}

namespace {

// The digits of |value| rounded to fifteen significant digits, trailing zeros dropped,
// and the decimal exponent of the first digit. `value` is finite and not zero.
//
// The quick way takes the shortest text that reads back as the value (S). For a normal
// double S is within half a unit in the last place of the value, and the value's
// fifteen-digit neighbours lie much further apart, so S rounded to fifteen digits is the
// value rounded to fifteen digits, except when S itself is a midpoint between two of
// them (sixteen digits ending in 5): no sixteen-digit midpoint can lie between the value
// and S, since it would read back as the value and be as short or shorter and nearer.
// Subnormal values and midpoints take the exact rounding of std::to_chars with a
// precision, which is several times slower.
// The significant digits of std::to_chars' scientific form "d[.ddd]e[+-]xx" into
// `digits`, their count returned and the exponent added to `exponent`.
int scientific_digits(const char* text, char* digits, int& exponent) {
    const char* p = text;
    int count = 0;
    digits[count++] = *p++;
    if (*p == '.') {
        for (++p; *p != 'e'; ++p) digits[count++] = *p;
    }
    ++p;  // the 'e'
    const bool negative = *p == '-';
    ++p;  // the sign, always written
    int written = 0;
    for (; is_digit(*p); ++p) written = written * 10 + (*p - '0');
    exponent += negative ? -written : written;
    return count;
}

// The value's fifteen-digit rounding for magnitudes of the fixed form, from 1E-5 below
// 1E15, computed exactly: with the value m * 2^e (m the 53-bit significand),
// m * 10^k * 2^e for the k that leaves fifteen digits before the point is a 128-bit
// product shifted right, rounded half to even on the bits shifted out, as the exact
// rounding of std::to_chars rounds. Returns false outside that range.
bool fixed_fifteen_digits(double magnitude, char* digits, int& count, int& exponent) {
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) return false;
    using Wide = unsigned __int128;
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int binary = static_cast<int>(bits >> 52) - 1075;  // magnitude = m * 2^binary
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // floor(log10(2) * (binary + 52)) is the decimal exponent or one below it.
    int decimal = ((binary + 52) * 78913) >> 18;
    constexpr Wide kLow = 100000000000000;  // 10^14
    // 10^0 .. 10^20.
    static constexpr auto kPowers = [] {
        std::array<Wide, 21> powers{};
        powers[0] = 1;
        for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    const auto scaled = [&](int k) {
        return static_cast<Wide>(m) * kPowers[static_cast<size_t>(k)];
    };
    const int shift = -binary;  // from 1 to about 70 in this range
    Wide product = scaled(14 - decimal);
    Wide whole = product >> shift;
    if (whole >= kLow * 10) {
        ++decimal;
        product = scaled(14 - decimal);
        whole = product >> shift;
    }
    const Wide rest = product & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    if (whole == kLow * 10) {  // 999... rounded up to 1000...
        whole = kLow;
        ++decimal;
    }
    auto rounded = static_cast<std::uint64_t>(whole);
    for (int i = 14; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    }
    count = 15;
    exponent = decimal;
    return true;
}

int fifteen_digits(double value, char* digits, int& exponent) {
    const double magnitude = std::fabs(value);
    int count = 0;
    if (fixed_fifteen_digits(magnitude, digits, count, exponent)) {
        while (count > 1 && digits[count - 1] == '0') --count;
        return count;
    }
    // Room for the text and the end mark that the digit scan stops at.
    char text[48];
    bool exact = magnitude < std::numeric_limits<double>::min();
    if (!exact) {
        *std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::scientific).ptr =
            '\0';
        char shortest[20];
        int shift = 0;
        const int length = scientific_digits(text, shortest, shift);
        if (length == 16 && shortest[15] == '5') {
            exact = true;
        } else {
            exponent += shift;
            count = std::min(length, 15);
            std::copy(shortest, shortest + count, digits);
            // Sixteen digits: up from 6; seventeen: up from 5, as the last digit is not 0.
            if (length > 15 && shortest[15] >= '5') {
                int k = count - 1;
                while (k >= 0 && digits[k] == '9') digits[k--] = '0';
                if (k >= 0) {
                    ++digits[k];
                } else {  // 999... rounds up to 1000...: one more digit in front
                    digits[0] = '1';
                    std::fill(digits + 1, digits + count, '0');
                    ++exponent;
                }
            }
        }
    }
    if (exact) {
        // Fifteen significant digits, rounded: d.dddddddddddddde[+-]x
        *std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::scientific, 14)
             .ptr = '\0';
        count = scientific_digits(text, digits, exponent);
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    return count;
}

}  // namespace

char* float_to_chars(double value, char separator, char* out) {
    if (std::isnan(value)) return append(out, "NAN");
    if (std::isinf(value)) return append(out, value > 0 ? "INF" : "-INF");
    if (value == 0.0) return append(out, "0");

    char digits[16];
    int exponent = 0;
    const int count = fifteen_digits(value, digits, exponent);
    const auto copy = [&out, &digits](int from, int to) {
        std::memcpy(out, digits + from, static_cast<size_t>(to - from));
        out += to - from;
    };

    if (value < 0) *out++ = '-';
    if (exponent >= -5 && exponent <= 14) {
        if (exponent >= 0) {
            const int whole = exponent + 1;
            if (count <= whole) {
                copy(0, count);
                out = std::fill_n(out, whole - count, '0');
            } else {
                copy(0, whole);
                *out++ = separator;
                copy(whole, count);
            }
        } else {
            *out++ = '0';
            *out++ = separator;
            out = std::fill_n(out, -exponent - 1, '0');
            copy(0, count);
        }
    } else {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = separator;
            copy(1, count);
        }
        *out++ = 'E';
        out = std::to_chars(out, out + 8, exponent).ptr;
    }
    return out;
}

std::string float_to_text(double value, char separator) {
    char text[kFloatTextSize];
    return std::string(text, float_to_chars(value, separator, text));
}

std::string float_to_text(double value) {
    return float_to_text(value, decimal_separator());
}

}  // namespace velmora
