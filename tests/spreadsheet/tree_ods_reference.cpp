// A workbook reader that parses each part into a whole pugixml tree and walks it: slow
// and hungry, but plain. The tests compare the streaming readers against it.
#include <algorithm>
#include <charconv>
#include <map>

#include "spreadsheet/archive_readers.h"
#include "tree_reference.h"

namespace velmora::testing {
namespace {

// An attribute's value as a count of at least 1 (repetitions, spaces). Counts are capped
// far above the size of a sheet so that adding them up cannot overflow.
long count_of(const pugi::xml_node& node, const char* attribute) {
    // The cap is 67,108,864, which also fits a long of 32 bits. A missing attribute reads as 1
    // through the default of as_llong, and zero or a negative count is raised to 1 below, so
    // callers can move on by the result without checking it.
    constexpr long long cap = 1LL << 26;
    const long long value = node.attribute(attribute).as_llong(1);
    return static_cast<long>(value < 1 ? 1 : value > cap ? cap : value);
}

// True only when the whole text is one number. std::from_chars skips no blanks and takes no plus
// sign, so "", " 5", "+5" and "12abc" all fail, and the decimal point does not depend on the
// locale. `number` may already be written when the result is false, as with "12abc", so callers
// must go by the result.
bool parse_number(std::string_view text, double& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// A literal of a number format: separators stay bare, other text is quoted.
std::string format_literal(std::string_view text) {
    if (text.empty()) return {};
    // A text made up of separators alone, such as "." or ", ", is returned as it is. One other
    // character is enough to have all of it quoted: " kg" becomes the same text between double
    // quotes, its blank included.
    if (text.find_first_not_of(" -/.:,()") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        // A double quote within the text would end the quoted literal early, so it is dropped.
        if (c != '"') quoted += c;
    }
    return quoted + "\"";
}

// A digit count of a number style, bounded so that no style can ask for more digits
// than a format can show.
int digits_of(const pugi::xml_node& node, const char* attribute, int fallback) {
    // The fallback stands in for a missing attribute and is clamped as well. A negative count
    // becomes 0, which also keeps it from reaching the std::string constructors in format_code as
    // a huge length.
    return std::clamp(node.attribute(attribute).as_int(fallback), 0, max_format_digits);
}

// Visits the elements and texts below `top` in document order without recursion, so
// that no depth of nesting can exhaust the stack. `visit` returns whether to go into
// the children of the node it was given.
template <typename Visit>
void walk_below(const pugi::xml_node& top, Visit visit) {
    pugi::xml_node node = top.first_child();
    while (node) {
        // Going down before going sideways gives document order. When `visit` refuses a node or it
        // has no children, the loop below climbs until some ancestor has a next sibling, so the
        // position in the tree is all the state the walk needs.
        if (visit(node) && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != top && !node.next_sibling()) node = node.parent();
        // Back at `top` means that everything below it has been visited. Going on from here would
        // walk into the siblings of `top`.
        if (node == top) break;
        node = node.next_sibling();
    }
}

bool is_long(const pugi::xml_node& node) {
    return std::string_view(node.attribute("number:style").value()) == "long";
}

// The number format code, in the invariant form of .xlsx files, of an OpenDocument data
// style (number:number-style, number:date-style and their kin).
std::string format_code(const pugi::xml_node& style) {
    const std::string_view kind = local_name(style.name());
    const bool percentage = kind == "percentage-style";
    // With truncation switched off, hours go on counting past 24. In a format code this is written
    // with brackets around the hours, as in [hh]:mm:ss.
    const bool elapsed =
        std::string_view(style.attribute("number:truncate-on-overflow").value()) == "false";
    std::string code;
    // Only the first hours part gets the brackets; later ones are written plain.
    bool first_hours = true;
    for (pugi::xml_node part = style.first_child(); part; part = part.next_sibling()) {
        if (part.type() != pugi::node_element) continue;
        const std::string_view name = local_name(part.name());
        if (name == "number") {
            const int decimals = digits_of(part, "number:decimal-places", 0);
            const int integers = digits_of(part, "number:min-integer-digits", 1);
            // With grouping, the number of integer digits matters only as zero or not zero. Two
            // decimals and one integer digit give #,##0.00 with grouping and 0.00 without; three
            // integer digits without grouping give 000, and none gives #.
            if (part.attribute("number:grouping").as_bool()) {
                code += integers > 0 ? "#,##0" : "#,###";
            } else {
                code += integers > 0 ? std::string(integers, '0') : "#";
            }
            if (decimals > 0) code += "." + std::string(decimals, '0');
        } else if (name == "scientific-number") {
            const int decimals = digits_of(part, "number:decimal-places", 0);
            const int exponent = digits_of(part, "number:min-exponent-digits", 2);
            code += "0";
            if (decimals > 0) code += "." + std::string(decimals, '0');
            // At least one exponent digit is written, even when the style asks for 0. Two decimals
            // and no exponent attribute give 0.00E+00.
            code += "E+" + std::string(std::max(exponent, 1), '0');
        } else if (name == "fraction") {
            code += "# ?/?";
        } else if (name == "text") {
            std::string text = part.text().get();
            // Inside quotes a percent sign would be mere text and the number would not be shown
            // times 100. The signs are therefore taken out, the rest is written as a literal and
            // one bare % follows: "%" gives %, and " %" gives a blank and %.
            if (percentage && text.find('%') != std::string::npos) {
                text.erase(std::remove(text.begin(), text.end(), '%'), text.end());
                code += format_literal(text) + "%";
            } else {
                code += format_literal(text);
            }
        } else if (name == "currency-symbol") {
            code += format_literal(part.text().get());
        } else if (name == "text-content") {
            code += "@";
        } else if (name == "day") {
            code += is_long(part) ? "dd" : "d";
        } else if (name == "month") {
            // A month is written as a name or as a number. The minutes further down use the same
            // letter m; in a format code the neighbouring hours or seconds tell the two apart.
            if (part.attribute("number:textual").as_bool()) {
                code += is_long(part) ? "mmmm" : "mmm";
            } else {
                code += is_long(part) ? "mm" : "m";
            }
        } else if (name == "year") {
            code += is_long(part) ? "yyyy" : "yy";
        } else if (name == "day-of-week") {
            code += is_long(part) ? "dddd" : "ddd";
        } else if (name == "hours") {
            const std::string hours = is_long(part) ? "hh" : "h";
            code += elapsed && first_hours ? "[" + hours + "]" : hours;
            first_hours = false;
        } else if (name == "minutes") {
            code += is_long(part) ? "mm" : "m";
        } else if (name == "seconds") {
            code += is_long(part) ? "ss" : "s";
            const int decimals = digits_of(part, "number:decimal-places", 0);
            if (decimals > 0) code += "." + std::string(decimals, '0');
        } else if (name == "am-pm") {
            code += "AM/PM";
        }
    }
    // A style without any part that adds to the code must still yield a valid format, so it falls
    // back to General.
    return code.empty() ? std::string(general_format) : code;
}

// The number formats of the cell styles of a document, found through their data styles
// and parent styles.
class StyleFormats {
  public:
    // Takes the styles of an office:styles or office:automatic-styles element.
    void add(const pugi::xml_node& styles) {
        // May be called several times. A name that comes again replaces the earlier entry, so the
        // order of the calls decides which definition counts.
        for (pugi::xml_node node = styles.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) continue;
            const std::string_view name = local_name(node.name());
            // This element links a cell style to its data style and its parent and is resolved
            // later in format(). The branch below turns the data styles, whose names end in
            // "-style", into format codes at once.
            if (name == "style") {
                cell_styles_[node.attribute("style:name").value()] =
                    CellStyle{node.attribute("style:data-style-name").value(),
                              node.attribute("style:parent-style-name").value()};
            } else if (name.ends_with("-style")) {
                data_styles_[node.attribute("style:name").value()] = format_code(node);
            }
        }
    }

    // The format of a cell style; General for none or an unknown one.
    const std::string& format(const std::string& style) {
        // Results are kept for good and a later add() does not refresh them, so all styles must be
        // added before the first call. The returned reference stays valid as the cache grows,
        // because a std::map does not move its elements.
        const auto cached = resolved_.find(style);
        if (cached != resolved_.end()) return cached->second;
        std::string result(general_format);
        std::string current = style;
        // The limit of 16 steps ends the search when styles name each other as parents in a
        // circle. The result is then still General.
        for (int depth = 0; depth < 16 && !current.empty(); ++depth) {
            const auto found = cell_styles_.find(current);
            if (found == cell_styles_.end()) break;
            // The nearest style that names a data style decides. If that data style is unknown,
            // the result stays General and the parents are not asked.
            if (!found->second.data_style.empty()) {
                const auto data = data_styles_.find(found->second.data_style);
                if (data != data_styles_.end()) result = data->second;
                break;
            }
            // Without a data style of its own a style takes its parent's format: if ce3 has only
            // the parent ce4, and ce4 names the data style N3, then ce3 gets the format of N3.
            current = found->second.parent;
        }
        return resolved_.emplace(style, result).first->second;
    }

  private:
    struct CellStyle {
        std::string data_style;
        std::string parent;
    };
    std::map<std::string, CellStyle> cell_styles_;
    std::map<std::string, std::string> data_styles_;
    std::map<std::string, std::string> resolved_;
};

// The text of a cell's paragraphs: runs of white space count as one blank, text:s,
// text:tab and text:line-break stand for what they name, paragraphs are joined by line
// breaks.
class ParagraphText {
  public:
    explicit ParagraphText(const CellBudget& budget) : budget_(budget) {}

    std::string of_cell(const pugi::xml_node& cell) {
        std::string text;
        bool first = true;
        for (pugi::xml_node node = cell.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) continue;
            const std::string_view name = local_name(node.name());
            // Only paragraphs and headings directly below the cell count. Other children, such as
            // an annotation, add nothing to the text.
            if (name != "p" && name != "h") continue;
            // The break depends on there having been a paragraph before, not on its text, so an
            // empty paragraph between "a" and "b" leaves two line breaks between them.
            if (!first) text += '\n';
            first = false;
            // emit() and take() work on these three fields, so they are set anew for each
            // paragraph. `out_` points to the local text and is good only during this call.
            // `start_` marks where the paragraph begins, and clearing the pending blank drops
            // white space left at the end of the paragraph before.
            out_ = &text;
            start_ = text.size();
            pending_space_ = false;
            walk_below(node, [this](const pugi::xml_node& child) { return take(child); });
        }
        return text;
    }

  private:
    void emit(std::string_view piece) {
        // A blank is written only once something follows it. That folds runs of white space and
        // drops those at the end of a paragraph: "  two  words " comes out as "two words".
        if (pending_space_) *out_ += ' ';
        pending_space_ = false;
        // The length is checked before the piece is added, so a text that is too long is refused
        // while it is still being built.
        budget_.check_text(out_->size() + piece.size());
        *out_ += piece;
    }

    // Adds what one node below a paragraph stands for; true for the spans and other
    // elements whose content belongs to the text.
    bool take(const pugi::xml_node& child) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            // Going byte by byte does no harm to UTF-8, because the four white space characters
            // are ASCII and do not occur inside a longer sequence.
            for (const char* c = child.value(); *c != 0; ++c) {
                if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
                    // White space counts only after the paragraph has some text. The text does not
                    // shrink within a paragraph, so a second blank cannot undo a pending one.
                    pending_space_ = out_->size() > start_;
                } else {
                    emit(std::string_view(c, 1));
                }
            }
            return false;
        }
        if (child.type() != pugi::node_element) return false;
        const std::string_view name = local_name(child.name());
        if (name == "s") {
            // An element without text:c stands for one blank. The count is cut to 32,767 before
            // the string is made, so a huge number in the file cannot claim memory ahead of the
            // length check in emit().
            const long count = std::min(count_of(child, "text:c"), 32767L);
            // These blanks go through emit() as text, so they are not folded, they count at the
            // start of a paragraph, and a pending blank is written in front of them.
            emit(std::string(static_cast<std::size_t>(count), ' '));
        } else if (name == "tab") {
            emit("\t");
        } else if (name == "line-break") {
            emit("\n");
        } else {
            // Notes and annotations hold paragraphs of their own that are not part of what the
            // cell shows. An element not named here is entered, so the text inside spans, links
            // and unknown elements is kept.
            return name != "note" && name != "annotation" && name != "bookmark" &&
                   name != "bookmark-start" && name != "bookmark-end" && name != "soft-page-break";
        }
        return false;
    }

    const CellBudget& budget_;
    std::string* out_ = nullptr;
    std::size_t start_ = 0;
    bool pending_space_ = false;
};

// Column default styles, as runs of equal columns.
class ColumnStyles {
  public:
    // A run is stored with the number of its last column. Counts are at least 1, so these ends
    // strictly increase, which the binary search in at() relies on.
    void add(long count, const std::string& style) {
        end_ += count;
        runs_.push_back({end_, style});
    }
    // The default style of a column (from 1); empty when none.
    std::string at(long col) const {
        // Looks for the first run that ends at `col` or later. Runs of 2, 1 and 2 columns have the
        // ends 2, 3 and 5: column 3 searches for an end above 2 and finds the second run, column 2
        // finds the first, and column 6 finds none.
        const auto found = std::upper_bound(
            runs_.begin(), runs_.end(), col - 1,
            [](long value, const std::pair<long, std::string>& run) { return value < run.first; });
        return found == runs_.end() ? std::string() : found->second;
    }

  private:
    long end_ = 0;
    std::vector<std::pair<long, std::string>> runs_;
};

// Reads one table into one sheet. The column styles and the row position belong to this table, so
// a new reader is needed for each one, while the formats and the budget are shared by all tables
// of the document.
class TableReader {
  public:
    TableReader(Sheet& sheet, StyleFormats& formats, CellBudget& budget)
        : sheet_(sheet), formats_(formats), budget_(budget), paragraphs_(budget) {}

    void read(const pugi::xml_node& table) {
        // The columns come first because a cell without a style of its own or of its row looks up
        // the default of its column.
        collect_columns(table);
        read_rows(table);
    }

  private:
    struct Value {
        long col = 0;
        SheetValue value;
        std::string format;
    };

    void collect_columns(const pugi::xml_node& table) {
        walk_below(table, [this](const pugi::xml_node& child) {
            if (child.type() != pugi::node_element) return false;
            const std::string_view name = local_name(child.name());
            if (name == "table-column") {
                columns_.add(count_of(child, "table:number-columns-repeated"),
                             child.attribute("table:default-cell-style-name").value());
                return false;
            }
            // Only these containers are entered, so the walk passes over the rows without looking
            // into them.
            return name == "table-columns" || name == "table-column-group" ||
                   name == "table-header-columns";
        });
    }

    void read_rows(const pugi::xml_node& table) {
        walk_below(table, [this](const pugi::xml_node& child) {
            if (child.type() != pugi::node_element) return false;
            const std::string_view name = local_name(child.name());
            if (name == "table-row") {
                read_row(child);
                // The cells have been read by now. Not going into the row keeps the rows of a
                // table nested in a cell from being counted as rows of this one.
                return false;
            }
            // Rows inside any other element, such as table:shapes, are not rows of this table and
            // are passed over.
            return name == "table-rows" || name == "table-row-group" || name == "table-header-rows";
        });
    }

    void read_row(const pugi::xml_node& row) {
        const long repeat = count_of(row, "table:number-rows-repeated");
        const std::string row_style = row.attribute("table:default-cell-style-name").value();
        // The values of the row are collected once and then stored for every repetition, so a
        // repeated row is not parsed again.
        std::vector<Value> values;
        long col = 1;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (cell.type() != pugi::node_element) continue;
            const std::string_view name = local_name(cell.name());
            if (name != "table-cell" && name != "covered-table-cell") continue;
            const long across = count_of(cell, "table:number-columns-repeated");
            Value value = cell_value(cell, col, row_style);
            // A cell without a value only moves the column on, and its style is not kept. Filler
            // cells repeated past the right edge of the sheet therefore cost nothing and raise no
            // error.
            if (!value.value.is_empty()) {
                // Checked before the budget is charged and before the loop below, so the collected
                // values of one cell element cannot outgrow the width of a sheet.
                if (col + across - 1 > max_sheet_columns) too_far_right();
                // All copies are paid for at once, before any is made: a cell repeated 10 times in
                // a row repeated 6,000 times is charged as 60,000 cells.
                budget_.spend(static_cast<std::size_t>(across) * static_cast<std::size_t>(repeat),
                              value.value.text.size());
                // Without a style of its own a repeated cell takes each column's default.
                const bool column_styled = row_style.empty() && !cell.attribute("table:style-name");
                for (long k = 0; k < across; ++k) {
                    // The first copy was worked out above. For the others the whole value is read
                    // again and not just the format, because a date or time cell picks a format of
                    // its own depending on the one its column gives.
                    if (k > 0 && column_styled) value = cell_value(cell, col + k, row_style);
                    value.col = col + k;
                    values.push_back(value);
                }
            }
            col += across;
        }
        // A row without values skips the loop, however often it is repeated.
        for (long k = 0; k < repeat && !values.empty(); ++k) {
            const long row_number = next_row_ + k;
            if (row_number > max_sheet_rows) break;
            for (const Value& value : values) store(value, row_number);
        }
        // Only rows with values may not reach past the last row; empty filler rows may. The rows
        // that fit have been stored by the time this is thrown.
        if (!values.empty() && next_row_ + repeat - 1 > max_sheet_rows) {
            throw SpreadsheetError("the sheet \"" + sheet_.name() +
                                   "\" has values below the last row a sheet can have");
        }
        // Empty rows move the position on as well, or the values below them would land too high.
        next_row_ += repeat;
    }

    [[noreturn]] void too_far_right() const {
        throw SpreadsheetError("the sheet \"" + sheet_.name() +
                               "\" has values right of the last column a sheet can have");
    }

    void store(const Value& value, long row) {
        if (value.col > max_sheet_columns) too_far_right();
        const int c = static_cast<int>(value.col);
        const int r = static_cast<int>(row);
        // A General format is not written to the sheet; any other goes in before the value.
        if (value.format != general_format) sheet_.set_number_format(c, r, value.format);
        sheet_.set_value(c, r, value.value);
    }

    Value cell_value(const pugi::xml_node& cell, long col, const std::string& row_style) {
        Value result;
        // The cell's own style comes first, then the row's default, then the column's. A missing
        // attribute reads as an empty text, which is what passes the choice on to the next one.
        std::string style = cell.attribute("table:style-name").value();
        if (style.empty()) style = row_style;
        if (style.empty()) style = columns_.at(col);
        result.format = style.empty() ? std::string(general_format) : formats_.format(style);

        const std::string_view type = cell.attribute("office:value-type").value();
        const std::string_view calc_type = cell.attribute("calcext:value-type").value();
        // `what` goes into the message and also picks the attribute that is quoted: "date" quotes
        // office:date-value, anything else office:value. It throws, so the code after a call can
        // rely on the parsed value.
        const auto fail = [&](std::string_view what) {
            throw SpreadsheetError(
                "the sheet \"" + sheet_.name() + "\" holds the " + std::string(what) + " \"" +
                cell.attribute(what == "date" ? "office:date-value" : "office:value").value() +
                "\", which cannot be read");
        };
        // Must come before the types below. An error cell may also claim to be a float with a
        // value, and it is the error text in its paragraph that is kept.
        if (calc_type == "error") {
            result.value = SheetValue::of_text(paragraphs_.of_cell(cell));
        } else if (type == "float" || type == "percentage" || type == "currency") {
            double number = 0.0;
            if (!parse_number(cell.attribute("office:value").value(), number)) fail("number");
            result.value = SheetValue::of_number(number);
        } else if (type == "date") {
            double serial = 0.0;
            bool has_time = false;
            if (!iso_date_serial(cell.attribute("office:date-value").value(), serial, has_time)) {
                fail("date");
            }
            // A date shown with a number format would appear as a bare serial number, so a format
            // that is not a date format is replaced: "2020-01-15" gets yyyy-mm-dd, and with a time
            // of day the longer form is used. A date format from the style is left as it is.
            if (!is_date_format(result.format)) {
                result.format = has_time ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd";
            }
            result.value = SheetValue::of_date(serial);
        } else if (type == "time") {
            double fraction = 0.0;
            if (!duration_days(cell.attribute("office:time-value").value(), fraction)) {
                throw SpreadsheetError("the sheet \"" + sheet_.name() + "\" holds the time \"" +
                                       cell.attribute("office:time-value").value() +
                                       "\", which cannot be read");
            }
            // Unlike for dates, any format other than General is kept. The value is a fraction of
            // a day, so "PT10H30M00S" is stored as 37,800 / 86,400 = 0.4375.
            if (result.format == general_format) result.format = "[hh]:mm:ss";
            result.value = SheetValue::of_number(fraction);
        } else if (type == "boolean") {
            const std::string_view truth = cell.attribute("office:boolean-value").value();
            // Booleans are stored as text. Anything but "true" or "1" counts as FALSE, a missing
            // attribute included.
            result.value = SheetValue::of_text(truth == "true" || truth == "1" ? "TRUE" : "FALSE");
        } else if (const pugi::xml_attribute string_value = cell.attribute("office:string-value");
                   type == "string" && string_value) {
            // The attribute goes before the paragraphs, which may show something else. It is its
            // presence that decides, so an empty attribute also keeps the paragraphs from being
            // read.
            result.value = SheetValue::of_text(string_value.value());
        } else {
            // Takes strings without the attribute as well as cells with no type or an unknown one.
            // An empty text leaves the value unset, so that read_row can pass over the cell.
            std::string text = paragraphs_.of_cell(cell);
            if (!text.empty()) result.value = SheetValue::of_text(std::move(text));
        }
        return result;
    }

    // An ISO 8601 duration such as "PT10H30M00S" or "-PT1H" in days.
    static bool duration_days(std::string_view text, double& days) {
        bool negative = false;
        if (text.starts_with('-')) {
            negative = true;
            text.remove_prefix(1);
        }
        if (!text.starts_with('P')) return false;
        text.remove_prefix(1);
        double seconds = 0.0;
        bool in_time = false;
        bool any = false;
        while (!text.empty()) {
            // The "T" parts the days from the hours, minutes and seconds and is followed by no
            // amount of its own.
            if (text.front() == 'T') {
                in_time = true;
                text.remove_prefix(1);
                continue;
            }
            std::size_t length = 0;
            while (length < text.size() &&
                   ((text[length] >= '0' && text[length] <= '9') || text[length] == '.')) {
                ++length;
            }
            // Refuses a unit without a number, as in "PTH", and a number without a unit, as in
            // "PT10".
            if (length == 0 || length == text.size()) return false;
            double amount = 0.0;
            if (!parse_number(text.substr(0, length), amount)) return false;
            const char unit = text[length];
            // The side of the "T" matters: M after it means minutes, while M before it would mean
            // months, which have no fixed length. Months, years and weeks are thus refused.
            if (unit == 'D' && !in_time) {
                seconds += amount * 86400.0;
            } else if (unit == 'H' && in_time) {
                seconds += amount * 3600.0;
            } else if (unit == 'M' && in_time) {
                seconds += amount * 60.0;
            } else if (unit == 'S' && in_time) {
                seconds += amount;
            } else {
                return false;
            }
            any = true;
            text.remove_prefix(length + 1);
        }
        // "P" and "PT" pass the loop without naming any amount and are not durations.
        if (!any) return false;
        // The sign applies to the sum as a whole: "-PT1H" gives -3,600 / 86,400, one twenty-fourth
        // of a day below zero.
        days = (negative ? -seconds : seconds) / 86400.0;
        return true;
    }

    Sheet& sheet_;
    StyleFormats& formats_;
    CellBudget& budget_;
    ParagraphText paragraphs_;
    ColumnStyles columns_;
    // The sheet row, counted from 1, at which the next table:table-row begins.
    long next_row_ = 1;
};

// The name of the sheet that was active when the file was saved, from settings.xml.
std::string active_table(const ZipArchive& archive) {
    // The settings are optional. The empty name returned here makes read_ods_tree fall back to the
    // first sheet, as it does for a name that is not found.
    if (!archive.has("settings.xml")) return {};
    std::vector<char> data = archive.read("settings.xml");
    pugi::xml_document document;
    parse_part(document, data, "settings.xml");
    const pugi::xml_node item = document.find_node([](const pugi::xml_node& node) {
        return local_name(node.name()) == "config-item" &&
               std::string_view(attribute_named(node, "name").value()) == "ActiveTable";
    });
    // The text is copied into a string because the document it lies in ends with this function.
    return item ? std::string(item.text().get()) : std::string();
}

}  // namespace

std::unique_ptr<Workbook> read_ods_tree(const ZipArchive& archive, const std::string& path,
                                        const std::string& name) {
    // Must be complete before the first table is read, since StyleFormats keeps what it has
    // resolved. The styles of content.xml are added last, so they win over styles of the same name
    // from styles.xml.
    StyleFormats formats;
    if (archive.has("styles.xml")) {
        std::vector<char> data = archive.read("styles.xml");
        pugi::xml_document document;
        parse_part(document, data, "styles.xml");
        const pugi::xml_node root = child_named(document, "document-styles");
        formats.add(child_named(root, "styles"));
        formats.add(child_named(root, "automatic-styles"));
    }
    std::vector<char> data = archive.read("content.xml");
    pugi::xml_document document;
    parse_part(document, data, "content.xml", true);
    const pugi::xml_node root = child_named(document, "document-content");
    formats.add(child_named(root, "automatic-styles"));
    const pugi::xml_node spreadsheet = child_named(child_named(root, "body"), "spreadsheet");
    if (!spreadsheet) throw SpreadsheetError("it is not an .ods spreadsheet");

    auto workbook = std::make_unique<Workbook>(name, path);
    // One budget for the whole workbook, so the allowance covers all its sheets together and not
    // each one by itself.
    CellBudget budget;
    // From the name in the file to the name the sheet was given. The settings name the active
    // sheet as the file does, while usable_sheet_name may have changed it. When a name comes
    // twice, emplace keeps the first.
    std::map<std::string, std::string> renamed;
    for (pugi::xml_node table = spreadsheet.first_child(); table; table = table.next_sibling()) {
        if (table.type() != pugi::node_element || local_name(table.name()) != "table") continue;
        const std::string wanted = table.attribute("table:name").value();
        Sheet& sheet = workbook->add_sheet(usable_sheet_name(*workbook, wanted));
        renamed.emplace(wanted, sheet.name());
        TableReader(sheet, formats, budget).read(table);
    }
    // Has to come before the fallback below, which needs a first sheet.
    if (workbook->sheet_count() == 0) throw SpreadsheetError("the spreadsheet has no sheet");
    const auto active = renamed.find(active_table(archive));
    workbook->activate_sheet(active != renamed.end() ? active->second : workbook->sheet(0).name());
    return workbook;
}

}  // namespace velmora::testing
