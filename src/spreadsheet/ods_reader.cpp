/*
 * Builds a Workbook from an OpenDocument spreadsheet archive. The styles of styles.xml are
 * converted to number format codes first; then content.xml is streamed through ContentReader,
 * which tracks the open elements on a stack of roles. Its automatic styles are captured as a small
 * tree and handed to StyleFormats, after which cells look up their formats there. A cell is
 * evaluated when it ends and a row is written when it ends, so repeated cells and rows are
 * multiplied at those points, under a shared cell budget. Last, the sheet named in settings.xml is
 * activated, or the first one.
 */
#include "spreadsheet/ods_reader.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "spreadsheet/archive_readers.h"

namespace velmora {
namespace {

// An attribute's value as a count of at least 1 (repetitions, spaces). Counts are capped
// far above the size of a sheet so that adding them up cannot overflow.
long count_of(const char** attributes, std::string_view name) {
    constexpr long long cap = 1LL << 26;
    const long long value = attribute_integer(attribute_value(attributes, name), 1);
    // A missing attribute counts as 1, and so do zero and negative values, so positions always
    // move forward. A count of 100,000,000 is cut to 67,108,864.
    return static_cast<long>(value < 1 ? 1 : value > cap ? cap : value);
}

// Succeeds only when the whole text is one number: "1.5" passes, "1.5x" and an empty text do not.
// std::from_chars ignores the locale, which suits the point that the file format uses as decimal
// separator.
bool parse_number(std::string_view text, double& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// A literal of a number format: separators stay bare, other text is quoted.
std::string format_literal(std::string_view text) {
    // Without this an empty text would pass the separator test or end up as an empty pair of
    // quotes; it adds nothing to a format.
    if (text.empty()) return {};
    if (text.find_first_not_of(" -/.:,()") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside the text would end the literal early, so it is left out. A text such as "
        // EUR" becomes a quoted literal, while "/" is returned bare above.
        if (c != '"') quoted += c;
    }
    return quoted + "\"";
}

// A digit count of a number style, bounded so that no style can ask for more digits
// than a format can show.
int digits_of(const pugi::xml_node& node, const char* attribute, int fallback) {
    return std::clamp(node.attribute(attribute).as_int(fallback), 0, max_format_digits);
}

// A missing number:style attribute reads as empty, which selects the short form.
bool is_long(const pugi::xml_node& node) {
    return std::string_view(node.attribute("number:style").value()) == "long";
}

// The number format code, in the invariant form of .xlsx files, of an OpenDocument data
// style (number:number-style, number:date-style and their kin).
std::string format_code(const pugi::xml_node& style) {
    // Appends one piece of code per child element in document order; elements with other names add
    // nothing. A number with grouping, one integer digit and two decimals gives "#,##0.00".
    const std::string_view kind = local_name(style.name());
    const bool percentage = kind == "percentage-style";
    // A style that does not truncate on overflow shows hours beyond 24, which the format code
    // expresses with brackets, as in "[hh]:mm:ss".
    const bool elapsed =
        std::string_view(style.attribute("number:truncate-on-overflow").value()) == "false";
    std::string code;
    bool first_hours = true;
    for (pugi::xml_node part = style.first_child(); part; part = part.next_sibling()) {
        if (part.type() != pugi::node_element) continue;
        const std::string_view name = local_name(part.name());
        if (name == "number") {
            const int decimals = digits_of(part, "number:decimal-places", 0);
            const int integers = digits_of(part, "number:min-integer-digits", 1);
            if (part.attribute("number:grouping").as_bool()) {
                // With grouping the minimum digit count only decides between a last digit that is
                // always shown and one that is not; counts above 1 are not carried over.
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
            // At least one exponent digit is written, even if the style asks for none. Two
            // decimals and two exponent digits give "0.00E+00".
            code += "E+" + std::string(std::max(exponent, 1), '0');
        } else if (name == "fraction") {
            code += "# ?/?";
        } else if (name == "text") {
            std::string text = part.text().get();
            // The percent sign has to stay outside quotes to act as a percent format, and
            // format_literal would quote it. It is taken out of the text and appended bare: " %"
            // becomes a blank followed by %.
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
            // Only the first hours part gets the brackets; a later one in the same style is
            // written plainly.
            code += elapsed && first_hours ? "[" + hours + "]" : hours;
            first_hours = false;
        } else if (name == "minutes") {
            // Minutes use the same letters as months; in a format code the neighbouring hours or
            // seconds tell them apart.
            code += is_long(part) ? "mm" : "m";
        } else if (name == "seconds") {
            code += is_long(part) ? "ss" : "s";
            const int decimals = digits_of(part, "number:decimal-places", 0);
            if (decimals > 0) code += "." + std::string(decimals, '0');
        } else if (name == "am-pm") {
            code += "AM/PM";
        }
    }
    // A style whose children yielded nothing falls back to General, so an empty format code is not
    // stored.
    return code.empty() ? std::string(general_format) : code;
}

// The number formats of the cell styles of a document, found through their data styles
// and parent styles.
class StyleFormats {
  public:
    // Takes the styles of an office:styles or office:automatic-styles element.
    void add(const pugi::xml_node& styles) {
        for (pugi::xml_node node = styles.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) continue;
            const std::string_view name = local_name(node.name());
            if (name == "style") {
                // Assignment lets a later style replace an earlier one of the same name, so the
                // order of the add calls matters.
                cell_styles_[node.attribute("style:name").value()] =
                    CellStyle{node.attribute("style:data-style-name").value(),
                              node.attribute("style:parent-style-name").value()};
            } else if (name.ends_with("-style")) {
                // The suffix covers the number, date, time, currency and percentage styles alike.
                // Their codes are built now, so the XML tree may be discarded after the call.
                data_styles_[node.attribute("style:name").value()] = format_code(node);
            }
        }
    }

    // The format of a cell style; General for none or an unknown one.
    const std::string& format(const std::string& style) {
        // Results are cached under the requested name, so the styles a lookup depends on must be
        // added before it. The returned reference stays valid while this object lives, because
        // std::map does not move its entries; cell values hold views into it.
        const auto cached = resolved_.find(style);
        if (cached != resolved_.end()) return cached->second;
        std::string result(general_format);
        std::string current = style;
        // The limit on parent steps ends the search when styles name each other in a circle.
        for (int depth = 0; depth < 16 && !current.empty(); ++depth) {
            const auto found = cell_styles_.find(current);
            if (found == cell_styles_.end()) break;
            // The nearest style that names a data style decides, and parents are no longer asked
            // even if that data style is unknown; the result is then General.
            if (!found->second.data_style.empty()) {
                const auto data = data_styles_.find(found->second.data_style);
                if (data != data_styles_.end()) result = data->second;
                break;
            }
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

// Column default styles, as runs of equal columns.
class ColumnStyles {
  public:
    void add(long count, const std::string& style) {
        // Each run stores the last column it covers: 3 columns of "a" and then 2 of "b" give the
        // ends 3 and 5. Counts are at least 1, so the ends rise, as the binary search in at
        // requires.
        end_ += count;
        runs_.push_back({end_, style});
    }
    // The default style of a column (from 1); empty when none.
    std::string at(long col) const {
        // Finds the first run whose end is greater than col - 1, that is, at least col. With ends
        // 3 and 5, column 3 finds the first run, column 4 the second, and column 6 none.
        const auto found = std::upper_bound(
            runs_.begin(), runs_.end(), col - 1,
            [](long value, const std::pair<long, std::string>& run) { return value < run.first; });
        return found == runs_.end() ? std::string() : found->second;
    }

  private:
    long end_ = 0;
    std::vector<std::pair<long, std::string>> runs_;
};

// The attributes of a table cell that its value and format depend on.
struct CellAttributes {
    std::string style;
    bool has_style = false;
    std::string type;
    std::string calc_type;
    std::string value;
    std::string date_value;
    std::string time_value;
    std::string boolean_value;
    std::string string_value;
    bool has_string_value = false;
    long across = 1;

    // Overwrites each field, with an empty string for a missing attribute, so nothing of the
    // previous cell remains. Copies are needed because the cell is evaluated at its end, after the
    // start event has returned.
    void take(const char** attributes) {
        const auto copy = [attributes](std::string_view name, std::string& into) {
            const char* found = attribute_value(attributes, name);
            into.assign(found == nullptr ? "" : found);
            // Tells a missing attribute from an empty one: an empty office:string-value still
            // takes precedence over the paragraphs.
            return found != nullptr;
        };
        has_style = copy("table:style-name", style);
        copy("office:value-type", type);
        copy("calcext:value-type", calc_type);
        copy("office:value", value);
        copy("office:date-value", date_value);
        copy("office:time-value", time_value);
        copy("office:boolean-value", boolean_value);
        has_string_value = copy("office:string-value", string_value);
        across = count_of(attributes, "table:number-columns-repeated");
    }

    // Whether the value is the text of the paragraphs rather than an attribute's.
    bool needs_text() const {
        // Tested before the value type, because an error cell can carry another type as well, and
        // its displayed text is what is kept.
        if (calc_type == "error") return true;
        if (type == "float" || type == "percentage" || type == "currency" || type == "date" ||
            type == "time" || type == "boolean") {
            return false;
        }
        return !(type == "string" && has_string_value);
    }
};

// What an element of content.xml is to the reader; the elements below one that is
// `ignored` are ignored too.
enum class Role {
    ignored,
    root,
    automatic_styles,
    body,
    spreadsheet,
    table,
    column_group,
    row_group,
    row,
    cell,
    paragraph,  // a text:p or text:h of a cell, or an element inside one whose text counts
};

// Reads content.xml as a stream: the automatic styles into a small tree (they are few),
// each table's column styles, and its rows and cells, each row stored when it has ended.
class ContentReader : public XmlEvents {
  public:
    // Keeps references, so the workbook, the formats and the budget must outlive the reader.
    ContentReader(Workbook& workbook, StyleFormats& formats, CellBudget& budget)
        : workbook_(workbook), formats_(formats), budget_(budget) {}

    // Pushes exactly one role per element on either path, and end pops one, so the top of roles_
    // is the role of the innermost open element.
    void start(const char* name, const char** attributes) override {
        const Role parent = roles_.empty() ? Role::ignored : roles_.back();
        if (parent == Role::automatic_styles) {
            capture_start(name, attributes);
            roles_.push_back(Role::automatic_styles);
            return;
        }
        // The role is worked out before it is pushed, so role_of sees an empty stack for the
        // document's root element.
        roles_.push_back(role_of(parent, local_name(name), attributes));
    }

    void end(const char*) override {
        const Role role = roles_.back();
        roles_.pop_back();
        switch (role) {
            case Role::automatic_styles:
                // Elements inside the automatic styles share this role, so a different role on top
                // after the pop means that the outer element has ended and the tree is complete.
                if (roles_.back() != Role::automatic_styles) {
                    // The tree is converted before it is reset, since resetting invalidates its
                    // nodes. This happens before the body is read when the styles come first, as
                    // OpenDocument orders them.
                    formats_.add(styles_.document_element());
                    styles_.reset();
                }
                capture_.pop_back();
                break;
            case Role::cell:
                end_cell();
                break;
            case Role::row:
                end_row();
                break;
            default:
                break;
        }
    }

    void text(std::string_view piece) override {
        const Role role = roles_.back();
        if (role == Role::paragraph && collecting_) {
            add_paragraph_text(piece);
        } else if (role == Role::automatic_styles) {
            capture_text(piece);
        }
    }

    void text_break() override {
        // A CDATA section of the captured styles becomes a node of its own.
        if (!roles_.empty() && roles_.back() == Role::automatic_styles) {
            // The event comes at both the start and the end of a CDATA section, so a toggle is
            // enough to know which side the next text is on.
            in_cdata_ = !in_cdata_;
            text_break_ = true;
        }
    }

    bool found_spreadsheet() const { return spreadsheet_seen_; }
    // The sheet names of the file, each with the name the store gave it.
    const std::map<std::string, std::string>& renamed() const { return renamed_; }

  private:
    struct Value {
        long col = 0;
        SheetValue value;
        // A view of a string literal, of general_format or of a string cached in StyleFormats, so
        // it stays valid while the value waits for the end of its row.
        std::string_view format;
    };

    // Besides choosing the role, starts the state of a table, row, cell or paragraph, so it must
    // be called once per start event. An element that is not expected under its parent is ignored
    // with its whole content.
    Role role_of(Role parent, std::string_view name, const char** attributes) {
        switch (parent) {
            case Role::ignored:
                if (roles_.empty() && !root_seen_ && name == "document-content") {
                    root_seen_ = true;
                    return Role::root;
                }
                return Role::ignored;
            case Role::root:
                // The flags for styles, body and spreadsheet let only the first such element
                // through; a repeated one is ignored.
                if (name == "automatic-styles" && !styles_seen_) {
                    styles_seen_ = true;
                    capture_start_root();
                    return Role::automatic_styles;
                }
                if (name == "body" && !body_seen_) {
                    body_seen_ = true;
                    return Role::body;
                }
                return Role::ignored;
            case Role::body:
                if (name == "spreadsheet" && !spreadsheet_seen_) {
                    spreadsheet_seen_ = true;
                    return Role::spreadsheet;
                }
                return Role::ignored;
            case Role::spreadsheet:
                if (name != "table") return Role::ignored;
                start_table(attributes);
                return Role::table;
            case Role::table:
            case Role::column_group:
            case Role::row_group:
                return table_child(parent, name, attributes);
            case Role::row:
                // Cells covered by a merged one are read like others, because they take up columns
                // and later cells would otherwise move left.
                if (name != "table-cell" && name != "covered-table-cell") return Role::ignored;
                start_cell(attributes);
                return Role::cell;
            case Role::cell:
                if (name != "p" && name != "h") return Role::ignored;
                start_paragraph();
                return Role::paragraph;
            case Role::paragraph:
                return paragraph_child(name, attributes);
            default:
                return Role::ignored;
        }
    }

    // Column definitions are taken inside column groups, rows inside row groups; the
    // table itself holds both.
    Role table_child(Role parent, std::string_view name, const char** attributes) {
        // A plain table makes both flags true; a column group accepts no rows and a row group no
        // columns.
        const bool columns = parent != Role::row_group;
        const bool rows = parent != Role::column_group;
        if (columns && name == "table-column") {
            columns_.add(count_of(attributes, "table:number-columns-repeated"),
                         value_or_empty(attributes, "table:default-cell-style-name"));
            return Role::ignored;
        }
        if (columns && (name == "table-columns" || name == "table-column-group" ||
                        name == "table-header-columns")) {
            return Role::column_group;
        }
        if (rows && name == "table-row") {
            start_row(attributes);
            return Role::row;
        }
        if (rows &&
            (name == "table-rows" || name == "table-row-group" || name == "table-header-rows")) {
            return Role::row_group;
        }
        return Role::ignored;
    }

    static std::string value_or_empty(const char** attributes, std::string_view name) {
        const char* value = attribute_value(attributes, name);
        return value == nullptr ? std::string() : std::string(value);
    }

    void start_table(const char** attributes) {
        const std::string wanted = value_or_empty(attributes, "table:name");
        // The store may need another name than the file gives, so both are kept for finding the
        // active sheet later. For a name that occurs twice, emplace keeps the first entry.
        sheet_ = &workbook_.add_sheet(usable_sheet_name(workbook_, wanted));
        renamed_.emplace(wanted, sheet_->name());
        // Column styles and the row position belong to one table and start afresh here.
        columns_ = ColumnStyles();
        next_row_ = 1;
    }

    void start_row(const char** attributes) {
        repeat_ = count_of(attributes, "table:number-rows-repeated");
        row_style_ = value_or_empty(attributes, "table:default-cell-style-name");
        values_.clear();
        col_ = 1;
    }

    void start_cell(const char** attributes) {
        cell_.take(attributes);
        // Decided once from the attributes: for a number or date the paragraphs only repeat the
        // value as displayed, so their text is skipped.
        collecting_ = cell_.needs_text();
        cell_text_.clear();
        first_paragraph_ = true;
    }

    // A paragraph of the cell starts: paragraphs are joined by line breaks.
    void start_paragraph() {
        if (!collecting_) return;
        // The break is added before a further paragraph and not after each one, so "a" and "b"
        // give two lines without a trailing break. An empty first paragraph still counts and
        // leaves an empty first line.
        if (!first_paragraph_) cell_text_ += '\n';
        first_paragraph_ = false;
        paragraph_start_ = cell_text_.size();
        pending_space_ = false;
    }

    // An element inside a paragraph: text:s, text:tab and text:line-break stand for what
    // they name, notes and bookmarks hold no text of the cell, spans and the like do.
    Role paragraph_child(std::string_view name, const char** attributes) {
        if (!collecting_) return Role::ignored;
        if (name == "s") {
            // The count is capped before the string of blanks is made, which bounds its size
            // before emit checks the length of the cell's text.
            const long count = std::min(count_of(attributes, "text:c"), 32767L);
            emit(std::string(static_cast<std::size_t>(count), ' '));
            return Role::ignored;
        }
        if (name == "tab") {
            emit("\t");
            return Role::ignored;
        }
        if (name == "line-break") {
            emit("\n");
            return Role::ignored;
        }
        if (name == "note" || name == "annotation" || name == "bookmark" ||
            name == "bookmark-start" || name == "bookmark-end" || name == "soft-page-break") {
            return Role::ignored;
        }
        // Returning the paragraph role makes text inside a span count, and further elements nested
        // in it are handled by the same rules.
        return Role::paragraph;
    }

    void emit(std::string_view piece) {
        // A blank is written only once something follows it, so blanks at the end of a paragraph
        // disappear.
        if (pending_space_) cell_text_ += ' ';
        pending_space_ = false;
        // The length is checked before the piece is appended, so the text does not grow past what
        // the budget accepts.
        budget_.check_text(cell_text_.size() + piece.size());
        cell_text_ += piece;
    }

    // Runs of white space count as one blank, none at the start of a paragraph.
    void add_paragraph_text(std::string_view piece) {
        std::size_t i = 0;
        while (i < piece.size()) {
            const std::size_t blank = piece.find_first_of(" \t\n\r", i);
            const std::size_t stop = blank == std::string_view::npos ? piece.size() : blank;
            if (stop > i) emit(piece.substr(i, stop - i));
            if (blank == std::string_view::npos) break;
            // Remembers a blank only if this paragraph already has text. The piece "  a \n b "
            // thus yields "a b". The state lives in members, so a run of blanks split over two
            // pieces still counts as one.
            pending_space_ = cell_text_.size() > paragraph_start_;
            i = blank + 1;
        }
    }

    void end_cell() {
        const long col = col_;
        const long across = cell_.across;
        Value value = cell_value(col);
        // Empty cells only advance the column, so a long repeated run of them at the end of a row
        // costs nothing and may pass the last column.
        if (!value.value.is_empty()) {
            if (col + across - 1 > max_sheet_columns) too_far_right();
            // Charges for the cells that the repetition will produce before they are made: 3
            // columns in a row repeated 1,000 times count as 3,000. When spend returns false the
            // values are left out, but the column still advances.
            if (budget_.spend(static_cast<std::size_t>(across) * static_cast<std::size_t>(repeat_),
                              value.value.text.size())) {
                // Without a style of its own a repeated cell takes each column's default.
                const bool column_styled = row_style_.empty() && !cell_.has_style;
                for (long k = 0; k < across; ++k) {
                    // The value is evaluated again for each further column because its format may
                    // differ there. The first column was done above, and with a cell or row style
                    // the same value serves them all.
                    if (k > 0 && column_styled) value = cell_value(col + k);
                    value.col = col + k;
                    values_.push_back(value);
                }
            }
        }
        col_ += across;
    }

    // Writes the collected values once per repetition: with next_row_ at 5 and a count of 3, rows
    // 5, 6 and 7 are filled and the next row is 8. A row without values is merely stepped over,
    // however often it repeats.
    void end_row() {
        for (long k = 0; k < repeat_ && !values_.empty(); ++k) {
            const long row_number = next_row_ + k;
            if (row_number > max_sheet_rows) break;
            for (const Value& value : values_) store(value, row_number);
        }
        // Only rows with values are refused, since a sheet may end with a long run of empty rows
        // that reaches past the limit.
        if (!values_.empty() && next_row_ + repeat_ - 1 > max_sheet_rows) {
            throw SpreadsheetError("the sheet \"" + sheet_->name() +
                                   "\" has values below the last row a sheet can have");
        }
        next_row_ += repeat_;
    }

    [[noreturn]] void too_far_right() const {
        throw SpreadsheetError("the sheet \"" + sheet_->name() +
                               "\" has values right of the last column a sheet can have");
    }

    void store(const Value& value, long row) {
        if (value.col > max_sheet_columns) too_far_right();
        const int c = static_cast<int>(value.col);
        const int r = static_cast<int>(row);
        // General is not set explicitly, which saves a call for most plain cells.
        if (value.format != general_format) sheet_->set_number_format(c, r, value.format);
        sheet_->set_value(c, r, value.value);
    }

    [[noreturn]] void unreadable(std::string_view what, const std::string& text) const {
        throw SpreadsheetError("the sheet \"" + sheet_->name() + "\" holds the " +
                               std::string(what) + " \"" + text + "\", which cannot be read");
    }

    // The value and format of the current cell in column `col`.
    Value cell_value(long col) {
        // The cell's own style comes first, then the row's default, then the column's. This is
        // called once per column when the column default decides.
        Value result;
        std::string_view style = cell_.style;
        if (style.empty()) style = row_style_;
        if (style.empty()) {
            // The name is kept in a member because style is a view, and the string returned by at
            // would be gone after the statement.
            column_style_ = columns_.at(col);
            style = column_style_;
        }
        result.format =
            style.empty() ? general_format : std::string_view(formats_.format(std::string(style)));

        const std::string_view type = cell_.type;
        if (cell_.calc_type == "error") {
            result.value = SheetValue::of_text(cell_text_);
        } else if (type == "float" || type == "percentage" || type == "currency") {
            double number = 0.0;
            // Uses the value attribute, not the displayed text, so rounding or a currency sign in
            // the display does not matter. Text that is not a number stops the reading with an
            // error.
            if (!parse_number(cell_.value, number)) unreadable("number", cell_.value);
            result.value = SheetValue::of_number(number);
        } else if (type == "date") {
            double serial = 0.0;
            bool has_time = false;
            if (!iso_date_serial(cell_.date_value, serial, has_time)) {
                unreadable("date", cell_.date_value);
            }
            // A date under a format that is not a date format would show as a bare serial number,
            // so it gets an ISO format, with the time if the value has one.
            if (!is_date_format(result.format)) {
                result.format = has_time ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd";
            }
            result.value = SheetValue::of_date(serial);
        } else if (type == "time") {
            double fraction = 0.0;
            if (!duration_days(cell_.time_value, fraction)) unreadable("time", cell_.time_value);
            // Durations are stored as days, and the bracketed hours let them pass 24: 36 hours are
            // 1.5 and show as 36:00:00. A format set by the style is kept.
            if (result.format == general_format) result.format = "[hh]:mm:ss";
            result.value = SheetValue::of_number(fraction);
        } else if (type == "boolean") {
            const std::string_view truth = cell_.boolean_value;
            result.value = SheetValue::of_text(truth == "true" || truth == "1" ? "TRUE" : "FALSE");
        } else if (type == "string" && cell_.has_string_value) {
            result.value = SheetValue::of_text(cell_.string_value);
        } else if (!cell_text_.empty()) {
            // With no text either, the value stays empty and end_cell does not store it.
            result.value = SheetValue::of_text(cell_text_);
        }
        return result;
    }

    // An ISO 8601 duration such as "PT10H30M00S" or "-PT1H" in days.
    static bool duration_days(std::string_view text, double& days) {
        // Adds up the parts in seconds and divides by 86,400 at the end: "PT10H30M00S" gives
        // 36,000 + 1,800 + 0 = 37,800 seconds, or 0.4375 days.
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
            // Refuses a unit without a number and a number without a unit, so text[length] below
            // is a valid position.
            if (length == 0 || length == text.size()) return false;
            double amount = 0.0;
            if (!parse_number(text.substr(0, length), amount)) return false;
            const char unit = text[length];
            // Days are accepted only before the T, and hours, minutes and seconds only after it.
            // An M before the T means months, which have no fixed length, so "P1M" is refused.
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
        // "P" and "PT" name no amount and are not durations.
        if (!any) return false;
        days = (negative ? -seconds : seconds) / 86400.0;
        return true;
    }

    // The automatic styles: the element being captured is capture_.back().
    void capture_start_root() {
        // Begins a new tree whose root is counted as the first captured tag. capture_ then holds
        // one node per open captured element, in step with roles_.
        styles_.reset();
        capture_.assign(1, styles_.append_child(pugi::node_element));
        capture_.back().set_name("office:automatic-styles");
        captured_ = 1;
    }

    void capture_start(const char* name, const char** attributes) {
        count_capture();
        pugi::xml_node node = capture_.back().append_child(pugi::node_element);
        node.set_name(name);
        for (const char** at = attributes; *at != nullptr; at += 2) {
            // Attributes count towards the limit like elements, since each takes memory in the
            // tree.
            count_capture();
            node.append_attribute(at[0]).set_value(at[1]);
        }
        capture_.push_back(node);
    }

    // Text pieces join until an element or a CDATA section's start or end comes between,
    // as the parser of a whole part would keep them.
    void capture_text(std::string_view piece) {
        const pugi::xml_node_type type = in_cdata_ ? pugi::node_cdata : pugi::node_pcdata;
        pugi::xml_node last = capture_.back().last_child();
        // The stream can deliver one text in several pieces. Joining them matters because
        // format_code reads only one text node of an element, and a literal would otherwise be cut
        // short.
        if (!text_break_ && last && last.type() == type) {
            last.set_value((std::string(last.value()) + std::string(piece)).c_str());
            return;
        }
        count_capture();
        capture_.back().append_child(type).set_value(std::string(piece).c_str());
        text_break_ = false;
    }

    // The captured styles are bounded as a parsed part is.
    void count_capture() {
        if (++captured_ > max_part_tags) {
            throw SpreadsheetError("the part content.xml has more tags than the program can hold");
        }
    }

    Workbook& workbook_;
    StyleFormats& formats_;
    CellBudget& budget_;
    std::vector<Role> roles_;
    bool root_seen_ = false;
    bool styles_seen_ = false;
    bool body_seen_ = false;
    bool spreadsheet_seen_ = false;
    std::map<std::string, std::string> renamed_;

    pugi::xml_document styles_;
    std::vector<pugi::xml_node> capture_;
    std::size_t captured_ = 0;
    bool in_cdata_ = false;
    bool text_break_ = false;

    // The table, row and cell being read.
    Sheet* sheet_ = nullptr;
    ColumnStyles columns_;
    long next_row_ = 1;
    long repeat_ = 1;
    std::string row_style_;
    std::vector<Value> values_;
    long col_ = 1;
    CellAttributes cell_;
    // Owns the name that cell_value refers to through a view.
    std::string column_style_;
    bool collecting_ = false;
    std::string cell_text_;
    bool first_paragraph_ = true;
    std::size_t paragraph_start_ = 0;
    bool pending_space_ = false;
};

// The name of the sheet that was active when the file was saved, from settings.xml.
std::string active_table(const ZipArchive& archive) {
    // The settings part is optional; without it, or without the item, the name is empty and the
    // caller falls back on the first sheet unless a table has that name.
    if (!archive.has("settings.xml")) return {};
    std::vector<char> data = archive.read("settings.xml");
    pugi::xml_document document;
    parse_part(document, data, "settings.xml");
    const pugi::xml_node item = document.find_node([](const pugi::xml_node& node) {
        return local_name(node.name()) == "config-item" &&
               std::string_view(attribute_named(node, "name").value()) == "ActiveTable";
    });
    return item ? std::string(item.text().get()) : std::string();
}

}  // namespace

std::unique_ptr<Workbook> read_ods(const ZipArchive& archive, const std::string& path,
                                   const std::string& name) {
    StyleFormats formats;
    if (archive.has("styles.xml")) {
        std::vector<char> data = archive.read("styles.xml");
        pugi::xml_document document;
        parse_part(document, data, "styles.xml");
        const pugi::xml_node root = child_named(document, "document-styles");
        // The common styles are added before the automatic ones of the same part, and those of
        // content.xml follow during streaming. A missing element yields an empty node, for which
        // add does nothing.
        formats.add(child_named(root, "styles"));
        formats.add(child_named(root, "automatic-styles"));
    }
    auto workbook = std::make_unique<Workbook>(name, path);
    CellBudget budget;
    ContentReader content(*workbook, formats, budget);
    stream_part(archive, "content.xml", content);
    // The budget is concluded only after the whole part has been read, before the result is
    // judged.
    budget.finish();
    if (!content.found_spreadsheet()) throw SpreadsheetError("it is not an .ods spreadsheet");
    if (workbook->sheet_count() == 0) throw SpreadsheetError("the spreadsheet has no sheet");
    // The setting holds the name used in the file, so it is translated to the name the store gave
    // the sheet. An unknown name activates the first sheet, which exists because of the check
    // above.
    const auto active = content.renamed().find(active_table(archive));
    workbook->activate_sheet(active != content.renamed().end() ? active->second
                                                               : workbook->sheet(0).name());
    return workbook;
}

}  // namespace velmora
