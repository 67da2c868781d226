/*
 * Reads and writes decimal text, sorts keys and computes ratio matrices by the most direct route:
 * strings are built character by character and the loops visit every pair. The matrix code works
 * in two steps: observed_ratios averages what the rows show and stores -1 where a pair of sessions
 * has nothing to average, and substitute then fills those gaps from ratios that run through other
 * sessions. Results depend on the arguments, except that observed_ratios reads its values through
 * text_to_float, which takes the decimal separator from shared state.
 */
#include "naive_reference.h"

#include <charconv>
#include <cmath>

#include "engine/number_text.h"
#include "engine/text_util.h"

namespace velmora::naive {
namespace {

// Compares against the ASCII digits directly, so the locale has no influence and a negative char
// is no special case, as it would be for std::isdigit.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Writes to value only on success. One digit on either side of the separator is enough, so ".5"
// and "3." pass while a lone separator fails.
bool try_text_to_float(std::string_view text, char separator, double& value) {
    const std::string trimmed = trim(text);
    // Holds the number without its sign and with '.' as separator, the form std::from_chars
    // accepts; it would reject a leading plus.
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
            // Zeros count here only until the first nonzero digit: "0.00012" gives 3, and "1.001"
            // gives 0.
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
            // Growth stops once the value reaches 100000, so it peaks at 999999 and cannot
            // overflow however many digits follow. The digits themselves still go into the text.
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
    // std::from_chars reports overflow and underflow with the same code and leaves parsed
    // unchanged. The position of the first significant digit separates them: "1e-400" gives -400 +
    // 1 = -399 and becomes zero, "1e400" gives 401 and is refused.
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
    // Applying the sign last keeps it on zeros, so "-0" and "-1e-400" both give -0.0.
    value = negative ? -parsed : parsed;
    return true;
}

std::string float_to_text(double value, char separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Negative zero compares equal to 0.0 and so is written without a sign.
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
    // std::from_chars accepts a minus but not a plus, so the plus has to go first.
    if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string text = value < 0 ? "-" : "";
    // The exponent is the one after rounding: 999999999999999.5 rounds up to 1E15 and leaves the
    // fixed form, while 0.00001 with exponent -5 stays in it.
    if (exponent >= -5 && exponent <= 14) {
        if (exponent >= 0) {
            const size_t whole = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                // Restores the zeros trimmed above: 100 has digits "1" and whole 3, so two zeros
                // are added.
                text += digits + std::string(whole - digits.size(), '0');
            } else {
                text += digits.substr(0, whole) + separator + digits.substr(whole);
            }
        } else {
            // An exponent of -4 puts three zeros between the separator and the first digit, as in
            // 0.000666.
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

// Not stable: the order of equal keys follows from the exact sequence of swaps. For b, b, a the
// first pass swaps positions 0 and 2, giving 2, 1, 0 where a stable sort gives 2, 0, 1.
std::vector<int> exchange_sort(const std::vector<std::string>& keys) {
    std::vector<std::string> k = keys;
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    for (size_t i = 0; i + 1 < k.size(); ++i) {
        for (size_t j = i + 1; j < k.size(); ++j) {
            if (k[i] > k[j]) {
                std::swap(k[i], k[j]);
                std::swap(order[i], order[j]);
            }
        }
    }
    return order;
}

// Cell (j, i) is the geometric mean of value b over value a, for included rows of sessions j and i
// with the same condition. A bad or negative value ends the walk at once, leaving the matrix
// partly filled and the reason in stop.
ObservedRatios observed_ratios(const RatioInput& in) {
    ObservedRatios result;
    const int n = static_cast<int>(in.session_begin.size()) - 1;
    result.r = RatioMatrix(n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            long count = 0;
            for (int a = in.session_begin[i]; a < in.session_begin[i + 1]; ++a) {
                for (int b = in.session_begin[j]; b < in.session_begin[j + 1]; ++b) {
                    if (in.condition[a] != in.condition[b] || !in.included[a] || !in.included[b])
                        continue;
                    double vb = 0.0;
                    double va = 0.0;
                    try {
                        // The row of session j is converted first, so its text is the one reported
                        // when both are unreadable. The negative check below prefers j in the same
                        // way.
                        vb = text_to_float(in.value[b]);
                        va = text_to_float(in.value[a]);
                    } catch (const ConversionError& e) {
                        result.stop = RatioStop{RatioStop::Kind::conversion, e.what()};
                        return result;
                    }
                    if (vb < 0 || va < 0) {
                        result.stop =
                            RatioStop{RatioStop::Kind::negative, in.session_names[vb < 0 ? j : i]};
                        return result;
                    }
                    // Averaging logarithms gives the geometric mean: ratios 2 and 8 yield 4. A
                    // zero has no usable logarithm, so the pair is left out and only flagged.
                    if (vb > 0 && va > 0) {
                        sum += std::log(vb / va);
                        ++count;
                    } else {
                        result.zero_seen = true;
                    }
                }
            }
            result.r.at(j, i) = count >= 1 ? std::exp(sum / static_cast<double>(count)) : -1.0;
        }
    }
    return result;
}

namespace {

// Estimates cell (p, q) as the geometric mean of r(k,q) * r(p,mm) / r(k,mm). Row k equal to p is
// skipped because it would only return the cell itself. With 6, 2 and 4 the term is 3; without
// usable terms the result is -1.
double estimate(const RatioMatrix& m, int p, int q) {
    const int n = m.size();
    double sum = 0.0;
    long count = 0;
    for (int k = 0; k < n; ++k) {
        if (k == p) continue;
        for (int mm = 0; mm < n; ++mm) {
            if (mm == k) continue;
            const double a = m.at(p, mm);
            const double b = m.at(k, mm);
            const double c = m.at(k, q);
            if (a > 0 && b > 0 && c > 0) {
                sum += std::log(c * a / b);
                ++count;
            }
        }
    }
    return count >= 1 ? std::exp(sum / static_cast<double>(count)) : -1.0;
}

}  // namespace

// The first round reads only r, so its estimates do not depend on the order of the cells. The
// second reads the matrix it is filling, so an earlier estimate can feed a later one and the loop
// order affects the result.
Substitution substitute(const RatioMatrix& r) {
    Substitution result;
    result.s = r;
    const int n = r.size();
    if (!r.any_missing()) return result;
    bool complete = true;
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q <= p; ++q) {
            if (ratio_missing(r.at(p, q))) {
                const double e = estimate(r, p, q);
                if (e < 0) complete = false;
                result.s.at(p, q) = e;
                // A failed estimate of -1 has the reciprocal -1, so both mirrored cells stay
                // marked as missing.
                result.s.at(q, p) = 1.0 / e;
            } else {
                result.s.at(p, q) = r.at(p, q);
                result.s.at(q, p) = r.at(q, p);
            }
        }
    }
    if (!complete) {
        for (int p = 0; p < n; ++p) {
            for (int q = 0; q <= p; ++q) {
                if (!ratio_missing(result.s.at(p, q))) continue;
                const double e = estimate(result.s, p, q);
                result.s.at(p, q) = e;
                result.s.at(q, p) = 1.0 / e;
            }
        }
    }
    result.complete = !result.s.any_missing();
    return result;
}

}  // namespace velmora::naive
