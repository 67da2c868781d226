/*
 * Turns criteria text into an ExportCriteria in two steps. parse_criteria_text checks only the
 * form of the rows and needs no table; build_criteria then checks variables, operators and numeric
 * values against the data. Each parsed line carries its row number in source_row, so the second
 * step can still name the row at fault. Both throw CriteriaTextError at the first bad row they
 * meet, so the caller gets no partial result.
 */
#include "export/criteria_text.h"

#include "engine/number_text.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// A carriage return counts as blank so that rows ending in CR LF leave no stray character in their
// last field.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The fields of one row.
std::vector<std::string> split_fields(std::string_view row, int line) {
    std::vector<std::string> fields;
    size_t i = 0;
    // Each pass skips blanks and takes one field; trailing blanks end the loop without adding an
    // empty one. A quoted "" is still pushed, as an empty text, and so counts as a value.
    while (true) {
        while (i < row.size() && blank(row[i])) ++i;
        if (i >= row.size()) break;
        std::string field;
        if (row[i] == '"') {
            ++i;
            bool closed = false;
            while (i < row.size()) {
                if (row[i] == '"') {
                    // A doubled quote is tested before a closing one: "5"" tube" gives the field
                    // 5" tube, while a single quote ends the field.
                    if (i + 1 < row.size() && row[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                field += row[i++];
            }
            if (!closed) throw CriteriaTextError(line, "a quoted field is not closed");
            // Without this test "a"b would silently become two fields, a and b.
            if (i < row.size() && !blank(row[i])) {
                throw CriteriaTextError(line, "a quoted field must be followed by a blank");
            }
        } else {
            while (i < row.size() && !blank(row[i])) {
                if (row[i] == '"') {
                    throw CriteriaTextError(line, "a quote may only begin a field");
                }
                field += row[i++];
            }
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string list_of(const auto& texts) {
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    return joined;
}

}  // namespace

CriteriaText parse_criteria_text(std::string_view text) {
    CriteriaText parsed;
    int line = 0;
    int all_cases_line = 0;
    size_t start = 0;
    // The bound is inclusive, so an empty text still counts as row 1, and a text ending in a line
    // feed has one more, empty row. The last row sets start to size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(start, end - start);
        start = end + 1;
        ++line;
        // A byte order mark left in place would hide a leading # or become part of the first
        // variable's name.
        if (line == 1 && row.starts_with("\xEF\xBB\xBF")) row.remove_prefix(3);
        const std::string trimmed = trim(row);
        if (trimmed.empty() || trimmed.front() == '#') continue;

        // The row holds a character that is not blank here, so there is at least one field and
        // fields[0] below is valid.
        std::vector<std::string> fields = split_fields(row, line);
        if (upper_ascii(trimmed) == kAllCasesLine) {
            // Beside criterion rows it would export every case whatever they say.
            if (!parsed.lines.empty()) {
                throw CriteriaTextError(line, "ALL CASES must be the only criterion row (line " +
                                                  std::to_string(parsed.lines.front().source_row) +
                                                  " holds a criterion)");
            }
            all_cases_line = line;
            parsed.all_cases = true;
            continue;
        }
        if (all_cases_line > 0) {
            throw CriteriaTextError(line, "ALL CASES (line " + std::to_string(all_cases_line) +
                                              ") must be the only criterion row");
        }
        CriterionLine criterion;
        criterion.origin = LineOrigin::file;
        criterion.source_row = line;
        size_t next = 0;
        const bool first = parsed.lines.empty();
        const std::string head = upper_ascii(fields[0]);
        if (combination_of(head) != Combination::unknown) {
            if (first) {
                throw CriteriaTextError(line,
                                        "the first criterion row takes no combination "
                                        "operator; begin it with the variable");
            }
            criterion.combination = combination_of(head);
            next = 1;
        } else if (!first) {
            throw CriteriaTextError(line,
                                    "a criterion row after the first must begin with a "
                                    "combination operator, one of " +
                                        list_of(kCombinationOperators) + ", not '" + fields[0] +
                                        "'");
        }
        // After a combination operator next is 1 and four fields are needed: AND Cq < has three,
        // so only its value is reported missing, while AND Cq has two and gets the fuller message.
        if (fields.size() < next + 3) {
            throw CriteriaTextError(
                line, fields.size() < next + 2
                          ? "a criterion row needs a variable, an operator and at least one value"
                          : "the criterion row has no value");
        }
        criterion.variable = fields[next];
        criterion.op = compare_operator_of(fields[next + 1]);
        if (criterion.op == CompareOperator::none) {
            throw CriteriaTextError(line, "unknown operator '" + fields[next + 1] +
                                              "': use one of " + list_of(kCompareOperators));
        }
        // In AND Cq < 30 35 the values start at index 3, giving 30 and 35.
        criterion.values.assign(fields.begin() + static_cast<std::ptrdiff_t>(next) + 2,
                                fields.end());
        parsed.lines.push_back(std::move(criterion));
    }
    // Here line is the number of the last row read.
    if (parsed.lines.empty() && !parsed.all_cases) {
        throw CriteriaTextError(line, "the criteria hold no criterion row");
    }
    return parsed;
}

ExportCriteria build_criteria(const DataTable& table, const CriteriaText& text,
                              const MissingCode& missing) {
    ExportCriteria criteria;
    if (text.all_cases) {
        criteria.set_export_all();
        return criteria;
    }
    // Taken by copy, because the line is changed and then moved into the criteria while the parsed
    // text stays as it was.
    for (CriterionLine line : text.lines) {
        const int column = table.find_header(line.variable, 2);
        if (column < 2) {
            throw CriteriaTextError(
                line.source_row, "the variable '" + line.variable + "' is no column of the data");
        }
        line.variable = std::string(table.header(column));
        if (const OperatorCheck check = operator_fit(table, column, line.op, missing);
            check.fit != OperatorFit::fits) {
            throw CriteriaTextError(line.source_row,
                                    operator_refusal_text(line.op, line.variable, check));
        }
        // The number itself is dropped: the test only refuses texts that do not convert, and the
        // line keeps its values as written.
        if (is_numeric(line.op)) {
            for (const std::string& value : line.values) {
                double number = 0;
                if (!try_text_to_float(value, number)) {
                    throw CriteriaTextError(line.source_row,
                                            "'" + value + "' is not a valid floating point value");
                }
            }
        }
        criteria.add_line(std::move(line));
    }
    return criteria;
}

}  // namespace velmora
