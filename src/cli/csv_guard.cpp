/*
 * Finds table cells whose text a spreadsheet would run, and either counts them for a warning or
 * rewrites them in place. guard_csv_texts walks the table column by column and asks formula_like
 * about each cell, which judges by the first character and turns to number_text where a sign could
 * also begin a number.
 */
#include "cli/csv_guard.h"

#include <cctype>
#include <string>

#include "engine/data_table.h"

namespace velmora {
namespace {

bool digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A number as the CSV inputs write them: a sign, digits with one '.' or ',', an exponent.
bool number_text(std::string_view text) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = 0;
    while (at < text.size() && digit(text[at])) ++at, ++digits;
    // One separator at most: "+1.5e3" is read through to its end, while "+5+A1" stops at the
    // second plus and fails the final length test.
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        while (at < text.size() && digit(text[at])) ++at, ++digits;
    }
    // Digits on either side of the separator count, so ".5" and "5." pass but a lone sign does
    // not.
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const size_t exponent = at;
        while (at < text.size() && digit(text[at])) ++at;
        if (at == exponent) return false;
    }
    return at == text.size();
}

}  // namespace

bool formula_like(std::string_view text) {
    if (text.empty()) return false;
    switch (text[0]) {
        case '=':
        case '@':
            return true;
        case '+':
            return !number_text(text);
        case '-':
            // A lone "-" is plain text, unlike a lone "+"; "-,5" gets past the digit test and is
            // cleared by number_text.
            return text.size() > 1 && !digit(text[1]) && !number_text(text);
        default:
            return false;
    }
}

void guard_csv_texts(DataTable& table, bool guard, std::ostream& err) {
    for (int c = 0; c < table.col_count(); ++c) {
        int count = 0;
        for (int r = 0; r < table.row_count(); ++r) {
            const std::string_view text = table.cell(c, r);
            if (!formula_like(text)) continue;
            ++count;
            // formula_like does not match a leading apostrophe, so a second pass adds no other.
            if (guard) table.set_cell(c, r, "'" + std::string(text));
        }
        if (count == 0) continue;
        const std::string column(table.header(c));
        const std::string what = std::to_string(count) + (count == 1 ? " text" : " texts");
        if (guard) {
            err << "note: column '" << column << "': " << what
                << " that a spreadsheet would run as a formula written with a leading "
                   "apostrophe\n";
        } else {
            err << "warning: column '" << column << "' holds " << what
                << " that a spreadsheet would run as a formula (beginning with =, +, @ or -); "
                   "--csv-text-guard writes them with a leading apostrophe\n";
        }
    }
}

}  // namespace velmora
