/*
 * Turns a cell value and its number format into the text to show. cell_display_text picks the
 * format section by the sign of the number, tokenize cuts that section into tokens, and date_text
 * or number_text builds the text from them. General sections and sections of mere literals never
 * reach those two. Nothing is kept between calls, but the result depends on the process-wide
 * decimal separator and, for day and month names, on the default locale.
 */
#include "gui/cell_text.h"

#include <QDate>
#include <QLocale>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/number_text.h"

namespace velmora {
namespace {

// The cast keeps characters above 127 from reaching std::tolower as negative values, which is
// undefined behaviour.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The sections of a format separated by ';' outside literals and brackets.
std::vector<std::string_view> sections(std::string_view format) {
    // The parts are views into `format` and live no longer than its characters. There is at least
    // one part, even for an empty format, so callers may use front(). "0;(0);" gives "0", "(0)"
    // and an empty third part.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '"') {
            const size_t close = format.find('"', i + 1);
            // Without a closing quote the index jumps to the end, so the rest of the format stays
            // in the last section.
            i = close == std::string_view::npos ? format.size() : close;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after one of these belongs to it, so an escaped ';' does not split the
            // format.
            ++i;
        } else if (c == '[') {
            const size_t close = format.find(']', i + 1);
            i = close == std::string_view::npos ? format.size() : close;
        } else if (c == ';') {
            parts.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(format.substr(std::min(start, format.size())));
    return parts;
}

// One piece of a format section: literal text or a format code.
struct Token {
    // For an exponent the text is the sign that followed the E; for elapsed time it is the run of
    // letters inside the brackets.
    enum class Kind { literal, digit, point, comma, percent, exponent, date_code, elapsed, ampm };
    Kind kind = Kind::literal;
    std::string text;  // the literal, or the code in lower case ("0", "yyyy", "m", "h")
};

// Splits a section into tokens. Date codes are runs of one letter of d, m, y, h, s.
std::vector<Token> tokenize(std::string_view section) {
    std::vector<Token> tokens;
    // Neighbouring literal characters are merged into one token, so codes are separated by a
    // single literal at most.
    const auto literal = [&](std::string text) {
        if (!tokens.empty() && tokens.back().kind == Token::Kind::literal) {
            tokens.back().text += text;
        } else {
            tokens.push_back({Token::Kind::literal, std::move(text)});
        }
    };
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        const char l = lower(c);
        if (c == '"') {
            size_t close = section.find('"', i + 1);
            if (close == std::string_view::npos) close = section.size();
            literal(std::string(section.substr(i + 1, close - i - 1)));
            i = close;
        } else if (c == '\\') {
            // A backslash at the very end has nothing to escape and adds nothing.
            if (i + 1 < section.size()) literal(std::string(1, section[++i]));
        } else if (c == '_') {
            // The character after '_' only stands for a width; one plain space takes its place.
            ++i;
            literal(" ");
        } else if (c == '*') {
            // The fill character after '*' is dropped, as the text has no cell width to fill.
            ++i;
        } else if (c == '[') {
            size_t close = section.find(']', i + 1);
            if (close == std::string_view::npos) close = section.size();
            std::string inside(section.substr(i + 1, close - i - 1));
            for (char& ch : inside) ch = lower(ch);
            // Only a run of one letter h, m or s is elapsed time, as in "[hh]". Other brackets,
            // such as "[Red]", are skipped without leaving a token.
            if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string::npos &&
                (inside[0] == 'h' || inside[0] == 'm' || inside[0] == 's')) {
                tokens.push_back({Token::Kind::elapsed, inside});
            }
            i = close;
        } else if (c == '0' || c == '#' || c == '?') {
            tokens.push_back({Token::Kind::digit, std::string(1, c)});
        } else if (c == '.') {
            tokens.push_back({Token::Kind::point, "."});
        } else if (c == ',') {
            tokens.push_back({Token::Kind::comma, ","});
        } else if (c == '%') {
            tokens.push_back({Token::Kind::percent, "%"});
        } else if (l == 'e' && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-')) {
            // An E counts as an exponent only with a sign behind it; otherwise it ends up as a
            // literal.
            tokens.push_back({Token::Kind::exponent, std::string(1, section[i + 1])});
            ++i;
        } else if (section.substr(i, 5) == "AM/PM" || section.substr(i, 5) == "am/pm") {
            // Taking the marker whole keeps its M from being read as a month or minute code.
            tokens.push_back({Token::Kind::ampm, "am/pm"});
            i += 4;
        } else if (section.substr(i, 3) == "A/P" || section.substr(i, 3) == "a/p") {
            tokens.push_back({Token::Kind::ampm, "a/p"});
            i += 2;
        } else if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') {
            size_t end = i;
            while (end < section.size() && lower(section[end]) == l) ++end;
            tokens.push_back({Token::Kind::date_code, std::string(end - i, l)});
            // The loop's own increment then lands on the first character after the run.
            i = end - 1;
        } else if (c == '@') {
            // The text placeholder shows nothing for a number.
        } else {
            literal(std::string(1, c));
        }
    }
    return tokens;
}

bool has_kind(const std::vector<Token>& tokens, Token::Kind kind) {
    for (const Token& t : tokens) {
        if (t.kind == kind) return true;
    }
    return false;
}

// Spaces and case are ignored, and an empty section counts as General. "General" with a literal
// beside it does not match.
bool is_general(std::string_view section) {
    std::string trimmed;
    for (char c : section) {
        if (c != ' ') trimmed += lower(c);
    }
    return trimmed.empty() || trimmed == "general";
}

constexpr int kMaxDecimals = 30;

// Grouping uses whichever of '.' and ',' is not the decimal separator, so the two can't be
// confused.
char group_separator() {
    return decimal_separator() == '.' ? ',' : '.';
}

// A number under a section of digit placeholders.
QString number_text(const std::vector<Token>& tokens, double value, bool show_sign) {
    // The loop below only gathers these settings; the value is formatted afterwards. "#,##0.00"
    // gives int_zeros 1, decimals 2, decimal_zeros 2 and grouping on.
    int int_zeros = 0;  // integer digits always shown
    int decimals = 0;   // decimal places
    int decimal_zeros = 0;
    int exponent_digits = 0;
    bool grouping = false;
    bool percent = false;
    bool after_point = false;
    bool in_exponent = false;
    bool exponent_plus = false;
    bool seen_digit = false;
    std::string prefix;
    std::string suffix;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
            case Token::Kind::digit:
                seen_digit = true;
                if (in_exponent) {
                    ++exponent_digits;
                } else if (after_point) {
                    ++decimals;
                    // Remembers the last place that must be shown. "0.0#" has two decimals but one
                    // fixed, so 1.5 shows as "1.5" and 1 as "1.0".
                    if (t.text != "#") decimal_zeros = decimals;
                } else if (t.text != "#") {
                    ++int_zeros;
                }
                break;
            case Token::Kind::point:
                if (!in_exponent) after_point = true;
                break;
            case Token::Kind::comma:
                // A comma between integer placeholders groups the thousands.
                if (seen_digit && !after_point && i + 1 < tokens.size() &&
                    tokens[i + 1].kind == Token::Kind::digit) {
                    grouping = true;
                }
                break;
            case Token::Kind::percent:
                percent = true;
                (seen_digit ? suffix : prefix) += '%';
                break;
            case Token::Kind::exponent:
                in_exponent = true;
                exponent_plus = t.text == "+";
                break;
            // Text before the first digit placeholder goes in front of the number, later text
            // behind it and behind the exponent.
            default:
                (seen_digit ? suffix : prefix) += t.text;
                break;
        }
    }
    // Spreadsheets allow at most 30 decimal places.
    decimals = std::min(decimals, kMaxDecimals);
    decimal_zeros = std::min(decimal_zeros, kMaxDecimals);
    // Scaling comes before rounding, so the decimals count in percent: 0.1256 under "0.0%" becomes
    // 12.56 and shows as "12.6%".
    if (percent) value *= 100.0;
    const bool negative = value < 0.0;
    double magnitude = std::fabs(value);

    std::string exponent_text;
    if (in_exponent) {
        // Zero has no logarithm, so its exponent is set to 0. For 12345 under "0.00E+00" the
        // exponent is 4 and the mantissa 1.2345, which ends as "1.23E+04".
        int exponent = magnitude == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
        // Two steps, so that the powers of ten of the smallest numbers stay above zero.
        double mantissa =
            magnitude / std::pow(10.0, exponent / 2) / std::pow(10.0, exponent - exponent / 2);
        // Rounding can carry the mantissa to 10.
        if (std::round(mantissa * std::pow(10.0, decimals)) >= 10.0 * std::pow(10.0, decimals)) {
            // With two decimals 9.996 would round to 10.00, so it becomes 0.9996 with exponent 1
            // and shows as "1.00E+01".
            ++exponent;
            mantissa /= 10.0;
        }
        magnitude = mantissa;
        std::string digits = std::to_string(std::abs(exponent));
        while (static_cast<int>(digits.size()) < exponent_digits) digits.insert(0, "0");
        exponent_text =
            std::string("E") + (exponent < 0 ? "-" : (exponent_plus ? "+" : "")) + digits;
    }

    // Halves round away from zero, as spreadsheets show them.
    const double scale = std::pow(10.0, decimals);
    // printf usually rounds an exact tie to even, which would turn 2.5 under "0" into 2 instead of
    // 3. From 1e15 on the scaled value nears the limit of exact whole numbers in a double, so
    // snprintf rounds alone.
    if (magnitude * scale < 1e15) magnitude = std::round(magnitude * scale) / scale;
    // The largest double has 309 integer digits; with the point and 30 decimals it still fits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, magnitude);
    std::string fixed = buffer;
    const size_t point = fixed.find('.');
    std::string whole = fixed.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : fixed.substr(point + 1);
    // Trailing zeros go only down to the last fixed place, so places under "#" vanish when they
    // hold zeros.
    while (static_cast<int>(fraction.size()) > decimal_zeros && !fraction.empty() &&
           fraction.back() == '0') {
        fraction.pop_back();
    }
    // Without a "0" before the point the lone zero is dropped: 0.5 under "#.##" shows as ".5",
    // with '.' as separator.
    if (whole == "0" && int_zeros == 0) whole.clear();
    while (static_cast<int>(whole.size()) < int_zeros) whole.insert(0, "0");
    if (grouping) {
        // Working from the right keeps the remaining positions valid: 1234567 first becomes
        // 1234,567, then 1,234,567. Padding zeros are already in place and are grouped too.
        for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) {
            whole.insert(static_cast<size_t>(at), 1, group_separator());
        }
    }
    std::string text = whole;
    // The separator stays even when every decimal was trimmed, so 2 under "0.##" shows as "2.".
    if (decimals > 0) text += decimal_separator() + fraction;
    // A value that rounds to zero loses its minus: -0.001 under "0.00" shows as "0.00". Separators
    // are ignored in the test because padded zeros may be grouped.
    const bool zero = (whole.empty() || whole.find_first_not_of("0,.") == std::string::npos) &&
                      fraction.find_first_not_of('0') == std::string::npos;
    const std::string sign = negative && show_sign && !zero ? "-" : "";
    return QString::fromStdString(sign + prefix + text + exponent_text + suffix);
}

// A date or time under a section of date codes; `serial` in the 1900 date system.
QString date_text(const std::vector<Token>& tokens, double serial) {
    // An "m" right after an hour or right before a second is a minute.
    std::vector<bool> minute_code(tokens.size(), false);
    int last_code = -1;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const bool code = t.kind == Token::Kind::date_code || t.kind == Token::Kind::elapsed;
        if (!code) continue;
        if (t.text[0] == 'm' && t.text.size() <= 2 && last_code >= 0 &&
            tokens[static_cast<size_t>(last_code)].text[0] == 'h') {
            minute_code[i] = true;
        }
        if (t.text[0] == 's' && last_code >= 0 &&
            tokens[static_cast<size_t>(last_code)].text[0] == 'm' &&
            tokens[static_cast<size_t>(last_code)].text.size() <= 2) {
            // An m before seconds is recognised only once the s is reached, so the earlier token
            // is marked afterwards.
            minute_code[static_cast<size_t>(last_code)] = true;
        }
        last_code = static_cast<int>(i);
    }

    const std::optional<CivilDate> date = serial_date(std::floor(serial));
    // The drawing loop dereferences `date` only for year, day and month codes, exactly the ones
    // that set this flag. A pure time format therefore works for a serial without a calendar date.
    bool needs_date = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const char code = tokens[i].text.empty() ? ' ' : tokens[i].text[0];
        if (tokens[i].kind == Token::Kind::date_code &&
            (code == 'd' || code == 'y' || (code == 'm' && !minute_code[i]))) {
            needs_date = true;
        }
    }
    if ((needs_date && !date) || serial < 0.0) {
        // What can't be shown as a date or time appears as the plain number.
        return QString::fromStdString(float_to_text(serial));
    }
    long long seconds = std::llround((serial - std::floor(serial)) * 86400.0);
    // A fraction such as 0.999999 rounds to 86400 seconds; the cap shows 23:59:59 instead of hour
    // 24.
    seconds = std::min(seconds, 86399LL);
    const long long days = static_cast<long long>(std::floor(serial));
    const int hour = static_cast<int>(seconds / 3600);
    const int minute = static_cast<int>(seconds / 60 % 60);
    const int second = static_cast<int>(seconds % 60);
    const bool twelve_hours = has_kind(tokens, Token::Kind::ampm);

    const QLocale locale;
    // Pads with zeros but never shortens, so a number longer than its code stays whole.
    const auto padded = [](long long number, size_t width) {
        QString text = QString::number(number);
        while (static_cast<size_t>(text.size()) < width) text.prepend('0');
        return text;
    };
    QString text;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const size_t width = t.text.size();
        switch (t.kind) {
            case Token::Kind::date_code:
                switch (t.text[0]) {
                    case 'y':
                        text += width <= 2 ? padded(date->year % 100, 2) : padded(date->year, 4);
                        break;
                    case 'd':
                        if (width <= 2) {
                            text += padded(date->day, width);
                        } else {
                            // QDate and QLocale both number the days from Monday as 1 to Sunday as
                            // 7, so the value passes straight through.
                            const int weekday =
                                QDate(date->year, date->month, date->day).dayOfWeek();
                            text += locale.dayName(
                                weekday, width == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                        }
                        break;
                    case 'm':
                        if (minute_code[i]) {
                            text += padded(minute, width);
                        } else if (width <= 2) {
                            text += padded(date->month, width);
                        } else if (width == 3) {
                            text += locale.monthName(date->month, QLocale::ShortFormat);
                        } else if (width == 4) {
                            text += locale.monthName(date->month, QLocale::LongFormat);
                        } else {
                            text += locale.monthName(date->month, QLocale::NarrowFormat);
                        }
                        break;
                    case 'h': {
                        int shown = hour;
                        // Hours 0 and 12 both show as 12, and 13 shows as 1. An AM/PM marker
                        // anywhere in the section affects every hour code.
                        if (twelve_hours) shown = hour % 12 == 0 ? 12 : hour % 12;
                        text += padded(shown, width);
                        break;
                    }
                    // Only 's' is left here, as tokenize makes date codes of no other letters.
                    default:
                        text += padded(second, width);
                        break;
                }
                break;
            case Token::Kind::elapsed:
                if (t.text[0] == 'h') {
                    // Elapsed codes count whole days in as well: serial 1.5 under "[h]:mm" gives
                    // 24 + 12 hours, shown as "36:00".
                    text += padded(days * 24 + hour, width);
                } else if (t.text[0] == 'm') {
                    text += padded((days * 24 + hour) * 60 + minute, width);
                } else {
                    text += padded(days * 86400 + seconds, width);
                }
                break;
            case Token::Kind::ampm:
                if (t.text == "a/p") {
                    text += hour < 12 ? "A" : "P";
                } else {
                    text += hour < 12 ? "AM" : "PM";
                }
                break;
            case Token::Kind::digit:
                // Fractions of a second are not shown apart; the digit stays literal.
                text += QString::fromStdString(t.text);
                break;
            default:
                // A point between date codes is a literal, as in "dd.mm.yyyy".
                text += QString::fromStdString(t.text);
                break;
        }
    }
    return text;
}

// A digit placeholder before the first time code makes the section numeric, while one after it, as
// in "ss.00", does not. Day, month and year codes decide nothing here; for them the caller relies
// on the value's kind.
bool is_time_section(const std::vector<Token>& tokens) {
    bool time = false;
    for (const Token& t : tokens) {
        if (t.kind == Token::Kind::elapsed || t.kind == Token::Kind::ampm) time = true;
        if (t.kind == Token::Kind::date_code && (t.text[0] == 'h' || t.text[0] == 's')) time = true;
        if (t.kind == Token::Kind::digit && !time) return false;
    }
    return time;
}

}  // namespace

QString cell_display_text(const SheetValue& value, std::string_view format) {
    switch (value.kind) {
        case SheetValue::Kind::empty:
            return {};
        case SheetValue::Kind::text:
            // Texts return before the format is split, so no section ever applies to them.
            return QString::fromStdString(value.text);
        default:
            break;
    }
    const std::vector<std::string_view> parts = sections(format);
    std::string_view section = parts.front();
    bool show_sign = true;
    if (value.number < 0.0 && parts.size() > 1 && !parts[1].empty()) {
        section = parts[1];
        // The negative section brings its own marking: -5 under "0;(0)" shows as "(5)". If that
        // section is empty, the first one is used and the minus stays.
        show_sign = false;
    } else if (value.number == 0.0 && parts.size() > 2 && !parts[2].empty()) {
        section = parts[2];
    }
    if (is_general(section)) {
        // float_to_text writes its own sign, so the number is negated when the section replaces
        // the minus.
        const std::string text = float_to_text(show_sign ? value.number : -value.number);
        return QString::fromStdString(text);
    }
    const std::vector<Token> tokens = tokenize(section);
    // This must come before the check for digits: "hh:mm" has no digit placeholder and would
    // otherwise be shown as its own codes.
    if (value.kind == SheetValue::Kind::date || is_time_section(tokens)) {
        return date_text(tokens, value.number);
    }
    if (!has_kind(tokens, Token::Kind::digit)) {
        // A section of literals only shows them.
        std::string text;
        for (const Token& t : tokens) text += t.text;
        return QString::fromStdString(text);
    }
    return number_text(tokens, value.number, show_sign);
}

}  // namespace velmora
