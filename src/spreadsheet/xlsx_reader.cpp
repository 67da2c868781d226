/*
 * Turns an opened .xlsx archive into a Workbook. The package relationships lead to the workbook
 * part, whose own relationships lead to the styles, the shared texts and the worksheets. These
 * small index parts are parsed into pugixml trees, while the shared texts and the sheets are
 * streamed through XmlEvents handlers that track their place by counting open elements. Formats
 * and shared texts have to be complete before the first sheet is read, because cells refer to both
 * by position. One CellBudget runs through the shared texts and all sheets, and unreadable content
 * ends the reading with a SpreadsheetError.
 */
#include "spreadsheet/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>

#include "engine/data_table.h"
#include "spreadsheet/archive_readers.h"

namespace velmora {
namespace {

// The number formats that .xlsx files refer to by number without defining them.
std::string builtin_format(int id) {
    // The backslash in format 13 keeps its question marks and slash from forming a trigraph; the
    // stored text has plain question marks.
    static const std::map<int, std::string> formats = {
        {0, "General"},
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {4, "#,##0.00"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {12, "# ?/?"},
        {13, "# ?\?/??"},
        {14, "mm-dd-yy"},
        {15, "d-mmm-yy"},
        {16, "d-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},
        {21, "h:mm:ss"},
        {22, "m/d/yy h:mm"},
        {37, "#,##0 ;(#,##0)"},
        {38, "#,##0 ;[Red](#,##0)"},
        {39, "#,##0.00;(#,##0.00)"},
        {40, "#,##0.00;[Red](#,##0.00)"},
        {45, "mm:ss"},
        {46, "[h]:mm:ss"},
        {47, "mmss.0"},
        {48, "##0.0E+0"},
        {49, "@"},
    };
    const auto found = formats.find(id);
    if (found != formats.end()) return found->second;
    // Ids 27 to 36 and 50 to 58 are the East Asian date formats of the reader's locale.
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return "yyyy-mm-dd";
    // An id without a known format, such as 5, still yields an entry, so a cell with that style is
    // read as a General one instead of failing.
    return std::string(general_format);
}

// Decodes the _xHHHH_ escapes by which .xlsx texts carry characters XML cannot hold.
std::string decode_escapes(std::string_view text) {
    // Without "_x" there can be no escape, so the text is copied without the scan below.
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape is seven characters long, so i + 6 must still be a valid index before the
        // closing underscore is looked at.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned code = 0;
            const auto [end, error] =
                std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
            // All four digits must be consumed: "_x00G1_" stops at the G and is copied as ordinary
            // text.
            if (error == std::errc() && end == text.data() + i + 6) {
                // The code is written as UTF-8. "_x00E9_" gives 0xE9, which takes the two-byte
                // branch: 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. Four hex digits end at FFFF,
                // so three bytes are enough.
                if (code < 0x80) {
                    result += static_cast<char>(code);
                } else if (code < 0x800) {
                    result += static_cast<char>(0xC0 | (code >> 6));
                    result += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    result += static_cast<char>(0xE0 | (code >> 12));
                    result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    result += static_cast<char>(0x80 | (code & 0x3F));
                }
                // Together with the loop's own step this passes the whole escape, closing
                // underscore included. So "_x005F_x000D_" becomes the literal text "_x000D_": the
                // first escape gives the underscore, and the rest no longer begins with one.
                i += 6;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// Directory part of an archive path, with its slash ("xl/" for "xl/workbook.xml").
std::string directory_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target resolved against the directory of the part that names it.
std::string resolve_target(const std::string& base_directory, std::string_view target) {
    // A target with a leading slash counts from the archive root and ignores the base. Otherwise
    // "xl/" and "../media/a.xml" join to "xl/../media/a.xml", which the loop below reduces to
    // "media/a.xml".
    std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                                 : base_directory + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The last segment has no slash after it, so slash is set to the end and start then moves past
    // the size, which ends the loop. A trailing slash only adds an empty segment, which is
    // dropped.
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        const std::string segment = joined.substr(start, slash - start);
        if (segment == "..") {
            // A ".." above the archive root is ignored, so the result stays a path inside the
            // archive.
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string resolved;
    for (const std::string& segment : segments) {
        if (!resolved.empty()) resolved += '/';
        resolved += segment;
    }
    return resolved;
}

// The type is kept as the full URI, to be compared with type_is; the target is already resolved to
// an archive path.
struct Relationship {
    std::string type;
    std::string target;
};

// The relationships of a part, by id; none when the part has no relationship file.
std::map<std::string, Relationship> read_relationships(const ZipArchive& archive,
                                                       std::string_view part) {
    const std::string directory = directory_of(part);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part stands for the package
    // itself and gives "_rels/.rels".
    const std::string rels =
        directory + "_rels/" + std::string(part.substr(directory.size())) + ".rels";
    std::map<std::string, Relationship> relationships;
    if (!archive.has(rels)) return relationships;
    std::vector<char> data = archive.read(rels);
    pugi::xml_document document;
    parse_part(document, data, rels);
    const pugi::xml_node root = child_named(document, "Relationships");
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (local_name(node.name()) != "Relationship") continue;
        // An external target names something outside the archive, so resolving it to an archive
        // path would be meaningless.
        if (std::string_view(node.attribute("TargetMode").value()) == "External") continue;
        // When an id occurs twice, the later relationship replaces the earlier one.
        relationships[node.attribute("Id").value()] =
            Relationship{node.attribute("Type").value(),
                         resolve_target(directory, node.attribute("Target").value())};
    }
    return relationships;
}

bool type_is(const Relationship& relationship, std::string_view kind) {
    // Only the last segment of the type URI is compared, since the transitional and strict
    // variants of the format use different URIs before it. The slash makes the whole segment
    // count, not just its ending.
    return std::string_view(relationship.type).ends_with("/" + std::string(kind));
}

// The number format of every cell style, by style index.
std::vector<std::string> read_cell_formats(const ZipArchive& archive, const std::string& part) {
    std::vector<std::string> formats;
    // Without a styles part the list stays empty, and SheetReader then gives every cell the
    // General format.
    if (part.empty() || !archive.has(part)) return formats;
    std::vector<char> data = archive.read(part);
    pugi::xml_document document;
    parse_part(document, data, part);
    const pugi::xml_node root = child_named(document, "styleSheet");
    // The workbook's own formats are gathered first, because the styles below look them up by id.
    std::map<int, std::string> defined;
    for (pugi::xml_node node = child_named(root, "numFmts").first_child(); node;
         node = node.next_sibling()) {
        if (local_name(node.name()) != "numFmt") continue;
        defined[node.attribute("numFmtId").as_int()] = node.attribute("formatCode").value();
    }
    for (pugi::xml_node node = child_named(root, "cellXfs").first_child(); node;
         node = node.next_sibling()) {
        if (local_name(node.name()) != "xf") continue;
        const int id = node.attribute("numFmtId").as_int();
        const auto found = defined.find(id);
        // A format defined in the file wins over the built-in one with the same id. Each xf
        // element adds exactly one entry, even for an unknown id, because cells refer to styles by
        // position and a skipped one would shift all later styles.
        formats.push_back(found != defined.end() ? found->second : builtin_format(id));
    }
    return formats;
}

// Collects the text of an element as pugixml's text() gives it: the first run of text
// directly inside it that is not only white space, or a run of white space when it is
// the element's whole content. Runs end at child elements and CDATA sections.
class ElementText {
  public:
    // One object serves many elements in turn, so this has to run before each new one.
    void clear() {
        first_.clear();
        run_.clear();
        found_ = false;
        has_child_ = false;
        runs_ = 0;
        in_cdata_ = false;
    }
    void add(std::string_view piece) {
        // A run may arrive in several pieces, so they are joined until it is closed. Once the text
        // is found, later pieces are dropped.
        if (!found_) run_ += piece;
    }
    // A child element starts or a CDATA section starts or ends.
    void split(bool child) {
        close_run();
        // The child is remembered separately because a child with no text before it closes no run.
        // White space after such a child is then still known not to be the whole content.
        if (child) has_child_ = true;
    }
    void cdata() {
        // A CDATA section counts even when it holds only white space.
        if (in_cdata_ && !found_ && !run_.empty()) {
            first_ = std::move(run_);
            found_ = true;
        }
        close_run();
        // The start and the end of a section arrive as the same event, so the flag is toggled to
        // tell them apart.
        in_cdata_ = !in_cdata_;
    }
    // The text, once the element has ended.
    std::string& finish() {
        // White space counts only when no run was closed before it and no child was seen: two
        // spaces alone are kept, but two spaces after a child element give an empty text.
        const bool only_run = runs_ == 0 && !has_child_;
        // No event closes the last run, so it is judged here. The caller may move the returned
        // string away, since clear() resets it before the next element.
        if (!found_ && !run_.empty() && (only_run || !blank(run_))) {
            first_ = std::move(run_);
            found_ = true;
        }
        return first_;
    }

  private:
    static bool blank(std::string_view text) {
        return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    }
    void close_run() {
        if (!run_.empty()) {
            if (!found_ && !blank(run_)) {
                first_ = std::move(run_);
                found_ = true;
            }
            // Blank runs are counted too, though not kept, so that a second blank run cannot pass
            // for the element's whole content.
            ++runs_;
        }
        // The run may just have been moved from, and clearing it gives it a known empty state
        // again.
        run_.clear();
    }

    std::string first_;
    std::string run_;
    bool found_ = false;
    bool has_child_ = false;
    int runs_ = 0;
    bool in_cdata_ = false;
};

// Reads string items (<si> of the shared texts, <is> of an inline cell): the text of
// their own <t> and of the first <t> of each rich-text run, not the phonetic guides.
// `depth` counts the elements open below the item.
class StringItem {
  public:
    // in_run_ needs no reset here, since the first element at depth 1 sets it before depth 2 can
    // consult it.
    void begin() {
        text_.clear();
        depth_ = 0;
        collecting_ = false;
        run_has_t_ = false;
    }
    // An element opens below the item.
    void start(const char* name) {
        ++depth_;
        // While a text is being collected, an element inside it only divides its runs. Its depth
        // is still counted, so that end() recognises the element that began the collecting.
        if (collecting_) {
            piece_.split(true);
            return;
        }
        const std::string_view element = local_name(name);
        if (depth_ == 1 && element == "r") run_has_t_ = false;
        // An item with the runs "Ab" and "c" followed by a phonetic guide "x" gives "Abc": the t
        // elements of both runs are taken at depth 2, but the guide's own element at depth 1 has
        // switched in_run_ off before its t opens.
        if ((depth_ == 1 && element == "t") ||
            (depth_ == 2 && in_run_ && !run_has_t_ && element == "t")) {
            if (depth_ == 2) run_has_t_ = true;
            collecting_ = true;
            collect_depth_ = depth_;
            piece_.clear();
        }
        if (depth_ == 1) in_run_ = element == "r";
    }
    void end() {
        // The depth is compared before it is lowered, so it is still that of the element now
        // ending.
        if (collecting_ && depth_ == collect_depth_) {
            text_ += piece_.finish();
            collecting_ = false;
        }
        --depth_;
    }
    void text(std::string_view piece) {
        // Only text directly inside the t element counts; text within its children lies deeper and
        // is passed over.
        if (collecting_ && depth_ == collect_depth_) piece_.add(piece);
    }
    void cdata() {
        if (collecting_ && depth_ == collect_depth_) piece_.cdata();
    }
    // The item's text once it has ended, its escapes decoded.
    std::string finish() const { return decode_escapes(text_); }

  private:
    std::string text_;
    ElementText piece_;
    int depth_ = 0;
    int collect_depth_ = 0;
    bool collecting_ = false;
    bool in_run_ = false;
    bool run_has_t_ = false;
};

// The shared texts, read as a stream into a table of strings. The table's texts count
// against the text limit and its entries against the cell limit, so that a part of
// countless tiny items cannot exhaust memory either.
class SharedStrings : public XmlEvents {
  public:
    // The budget is held by reference and must outlive this object.
    explicit SharedStrings(const CellBudget& budget) : budget_(budget) {}

    void start(const char* name, const char**) override {
        ++depth_;
        if (in_item_) {
            item_.start(name);
        } else if (depth_ == 1) {
            in_root_ = local_name(name) == "sst";
        } else if (depth_ == 2 && in_root_ && local_name(name) == "si") {
            in_item_ = true;
            item_.begin();
        }
    }
    void end(const char*) override {
        // depth_ drops last in this method, so 2 here means the item itself is ending. Deeper ends
        // belong to elements below the item and are passed on to it.
        if (in_item_ && depth_ == 2) {
            in_item_ = false;
            // An empty item is stored as well, because cells refer to the texts by position.
            strings_.push_back(item_.finish());
            bytes_ += strings_.back().size();
            // The limits are checked after every item rather than once at the end, so that they
            // apply while the table is still growing.
            budget_.check_text(bytes_);
            budget_.check_cells(strings_.size());
        } else if (in_item_) {
            item_.end();
        }
        --depth_;
    }
    void text(std::string_view piece) override {
        if (in_item_) item_.text(piece);
    }
    void text_break() override {
        if (in_item_) item_.cdata();
    }

    // Empties the table, so it is meant to be called once, after the stream has ended.
    std::vector<std::string> take() { return std::move(strings_); }

  private:
    const CellBudget& budget_;
    std::vector<std::string> strings_;
    std::size_t bytes_ = 0;
    StringItem item_;
    int depth_ = 0;
    bool in_root_ = false;
    bool in_item_ = false;
};

std::vector<std::string> read_shared_strings(const ZipArchive& archive, const std::string& part,
                                             const CellBudget& budget) {
    // With no table, any cell that refers to a shared text is later reported as referring to a
    // missing one.
    if (part.empty() || !archive.has(part)) return {};
    SharedStrings strings(budget);
    stream_part(archive, part, strings);
    return strings.take();
}

// Splits a cell reference such as "AB12" into column and row; false when it is none.
bool parse_reference(std::string_view reference, int& col, int& row) {
    std::size_t i = 0;
    long column = 0;
    // Letters count in base 26 with A as 1: "AB12" gives 1, then 1 * 26 + 2 = 28. Stopping after
    // four letters keeps the number small however long the text is; a fifth letter then fails as
    // part of the row number.
    while (i < reference.size() && i < 4) {
        const char c = reference[i];
        if (c >= 'A' && c <= 'Z') {
            column = column * 26 + (c - 'A' + 1);
        } else if (c >= 'a' && c <= 'z') {
            column = column * 26 + (c - 'a' + 1);
        } else {
            break;
        }
        ++i;
    }
    if (i == 0 || column > max_sheet_columns) return false;
    int number = 0;
    const auto [end, error] =
        std::from_chars(reference.data() + i, reference.data() + reference.size(), number);
    // The rest must be a number to its very end, so "A1:B2" is refused. Until this point col and
    // row are untouched, and on failure the caller's values stay as they were.
    if (error != std::errc() || end != reference.data() + reference.size()) return false;
    col = static_cast<int>(column);
    row = number;
    return true;
}

// Reads a worksheet part as a stream: <worksheet>, its first <sheetData>, the <row>
// elements in it and their <c> cells, each stored as soon as it has ended.
class SheetReader : public XmlEvents {
  public:
    // The sheet, the formats, the texts and the budget are borrowed and must outlive the reader;
    // format_ even points into the formats.
    SheetReader(Sheet& sheet, const std::vector<std::string>& formats,
                const std::vector<std::string>& strings, bool date1904, CellBudget& budget)
        : sheet_(sheet),
          formats_(formats),
          strings_(strings),
          date1904_(date1904),
          budget_(budget) {}

    void start(const char* name, const char** attributes) override {
        ++depth_;
        // The depth alone fixes what an element can be: 1 the worksheet, 2 the sheet data, 3 a
        // row, 4 a cell, 5 a cell's value or inline string, and more than that their content. Each
        // level also requires the flag of the level above, so a row outside the sheet data is
        // ignored.
        switch (depth_) {
            case 1:
                in_root_ = local_name(name) == "worksheet";
                return;
            case 2:
                in_data_ = in_root_ && !data_seen_ && local_name(name) == "sheetData";
                if (in_data_) data_seen_ = true;
                return;
            case 3:
                in_row_ = in_data_ && local_name(name) == "row";
                if (in_row_) start_row(attributes);
                return;
            case 4:
                in_cell_ = in_row_ && local_name(name) == "c";
                if (in_cell_) start_cell(attributes);
                return;
            default:
                if (in_cell_) cell_child(name);
                return;
        }
    }

    void end(const char*) override {
        if (in_cell_) {
            if (depth_ == 4) {
                in_cell_ = false;
                // The type comes with the cell's start and the value from its children, so the
                // cell can only be judged once it has ended.
                read_cell();
            } else if (depth_ == 5) {
                // The text is moved out rather than copied; cell_child clears v_ before it is used
                // again.
                if (in_v_) value_ = std::move(v_.finish());
                in_v_ = false;
                in_is_ = false;
            } else {
                if (in_is_) item_.end();
            }
        }
        if (depth_ == 3) in_row_ = false;
        if (depth_ == 2) in_data_ = false;
        --depth_;
    }

    void text(std::string_view piece) override {
        // Text inside a child of the value element lies deeper and is left out. The inline string
        // makes the same check for itself in StringItem.
        if (in_v_ && depth_ == 5) v_.add(piece);
        if (in_is_) item_.text(piece);
    }

    void text_break() override {
        if (in_v_ && depth_ == 5) v_.cdata();
        if (in_is_) item_.cdata();
    }

  private:
    // Always throws, so the code after a failed check in read_cell can rely on the check having
    // held.
    void fail(int col, int row, const std::string& what) const {
        throw SpreadsheetError("the cell " + cell_reference(col, row) + " of the sheet \"" +
                               sheet_.name() + "\" " + what);
    }

    void start_row(const char** attributes) {
        const char* number = attribute_value(attributes, "r");
        row_has_number_ = number != nullptr;
        // A row without a number follows the last one: after row 7 comes row 8. The sum is made in
        // long long and brought into range below.
        const long long wanted = row_has_number_ ? attribute_integer(number) : row_ + 1LL;
        // A row beyond the sheet fails with its first cell; the number stays in range.
        row_ = static_cast<int>(
            std::clamp<long long>(wanted, std::numeric_limits<int>::min(), max_sheet_rows + 1LL));
        // The first cell without a reference then lands in column 1.
        col_ = 0;
    }

    void start_cell(const char** attributes) {
        const char* reference = attribute_value(attributes, "r");
        cell_row_ = row_;
        if (reference != nullptr) {
            // A failed parse leaves col_ and cell_row_ alone, but the cell is refused below in any
            // case.
            const bool parsed = parse_reference(reference, col_, cell_row_);
            // A row without a number takes the one its cells give.
            if (parsed && !row_has_number_) row_ = cell_row_;
            // In a row numbered 5, a cell "B6" is refused. In a row without a number the same cell
            // makes the row 6, and a following unnumbered row becomes 7.
            if (!parsed || cell_row_ != row_) {
                throw SpreadsheetError("the sheet \"" + sheet_.name() +
                                       "\" has a cell with the bad reference \"" + reference +
                                       "\"");
            }
        } else {
            // A cell without a reference stands to the right of the one before it: after "C4"
            // comes column 4.
            ++col_;
        }
        const char* type = attribute_value(attributes, "t");
        // Copied into a string, because read_cell needs the type after this event has returned.
        type_ = type == nullptr ? "" : type;
        const char* style = attribute_value(attributes, "s");
        format_ = general_format;
        if (style != nullptr) {
            // A negative index becomes style 0, while one beyond the list leaves the cell General.
            const long long index = std::clamp<long long>(attribute_integer(style), 0,
                                                          std::numeric_limits<unsigned>::max());
            if (static_cast<unsigned long long>(index) < formats_.size()) {
                format_ = formats_[static_cast<std::size_t>(index)];
            }
        }
        // The flags and value are reset for each cell, since a cell without children would
        // otherwise take over those of the previous one. v_ and item_ are reset only when their
        // elements open.
        value_.clear();
        v_seen_ = false;
        is_seen_ = false;
        in_v_ = false;
        in_is_ = false;
        has_is_ = false;
    }

    void cell_child(const char* name) {
        if (depth_ == 5) {
            const std::string_view element = local_name(name);
            if (element == "v" && !v_seen_) {
                v_seen_ = true;
                in_v_ = true;
                v_.clear();
            } else if (element == "is" && !is_seen_) {
                is_seen_ = true;
                in_is_ = true;
                // Unlike in_is_, which ends with the element, this stays set until the cell is
                // read and tells read_cell that an inline string was present.
                has_is_ = true;
                item_.begin();
            }
        } else {
            if (in_is_) item_.start(name);
            // Only a direct child divides the value's text; deeper elements lie within that child,
            // whose text is not collected.
            if (in_v_ && depth_ == 6) v_.split(true);
        }
    }

    void read_cell() {
        const std::string_view type = type_;
        const std::string& v = value_;
        const int col = col_;
        const int row = row_;
        std::string_view format = format_;
        SheetValue value;
        if (type == "s") {
            if (v.empty()) return;
            char* end = nullptr;
            const unsigned long index = std::strtoul(v.c_str(), &end, 10);
            // The number must fill the whole value, so "12x" fails. A negative or overflowing
            // index comes out of strtoul as a huge number and fails the range check.
            if (*end != 0 || index >= strings_.size()) fail(col, row, "refers to a missing text");
            value = SheetValue::of_text(strings_[index]);
        } else if (type == "inlineStr") {
            // Some writers put the text of an inline string into <v>.
            value = SheetValue::of_text(has_is_ ? item_.finish() : decode_escapes(v));
        } else if (type == "str" || type == "e") {
            // Text results of formulas and error values such as "#DIV/0!" are both kept as plain
            // texts.
            value = SheetValue::of_text(decode_escapes(v));
        } else if (type == "b") {
            if (v.empty()) return;
            // Any value other than "0" and "false" counts as true.
            value = SheetValue::of_text(v == "0" || v == "false" ? "FALSE" : "TRUE");
        } else if (type == "d") {
            if (v.empty()) return;
            double serial = 0.0;
            bool has_time = false;
            // A date that cannot be read is kept as text instead of failing the whole workbook.
            if (!iso_date_serial(v, serial, has_time)) {
                value = SheetValue::of_text(v);
            } else {
                // A date format of the cell's own is kept; only a format that would show the
                // serial as a bare number is replaced. The serial gets no 1904 shift, as an ISO
                // date names the day itself rather than a count of days.
                if (!is_date_format(format))
                    format = has_time ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd";
                value = SheetValue::of_date(serial);
            }
        } else {
            if (v.empty()) {
                // An empty cell is stored only when it has a format other than General to carry.
                if (format == general_format) return;
            } else {
                double number = 0.0;
                const std::string_view text = v;
                // Some writers put a plus sign before positive numbers.
                const bool plus = text.size() > 1 && text[0] == '+' && text[1] != '-';
                // std::from_chars takes no plus sign, so it is skipped. "+-5" keeps its plus and
                // therefore fails, instead of being read as -5.
                const char* first = text.data() + (plus ? 1 : 0);
                const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
                // Both trailing characters and overflow are refused: "1,5" stops at the comma, and
                // "1e999" is out of range.
                if (error != std::errc() || end != text.data() + text.size()) {
                    fail(col, row,
                         "holds the number \"" + std::string(text) + "\", which cannot be read");
                }
                // Dates of the 1904 system count from 1 January 1904; the store counts all
                // dates in the 1900 system.
                if (date1904_ && is_date_format(format)) number += date1904_offset;
                value = SheetValue::of_number(number);
            }
        }
        // Each cell costs one unit plus the size of its text, and is charged before it is stored.
        // When the budget refuses it, the cell is left out and the reading goes on until read_xlsx
        // calls finish().
        if (!budget_.spend(1, value.text.size())) return;
        if (format != general_format) sheet_.set_number_format(col, row, format);
        sheet_.set_value(col, row, value);
    }

    Sheet& sheet_;
    const std::vector<std::string>& formats_;
    const std::vector<std::string>& strings_;
    bool date1904_;
    CellBudget& budget_;

    int depth_ = 0;
    bool in_root_ = false;
    bool in_data_ = false;
    bool data_seen_ = false;
    bool in_row_ = false;
    bool in_cell_ = false;
    bool row_has_number_ = false;
    // The last row begun; starting at 0 makes a first row without a number row 1.
    int row_ = 0;
    int col_ = 0;
    int cell_row_ = 0;

    // The cell being read: its type and format, the text of its first <v>, and the
    // string item of its first <is>.
    std::string type_;
    // A view into formats_ or the General constant, so it stays valid from the cell's start to its
    // end without a copy.
    std::string_view format_;
    std::string value_;
    ElementText v_;
    StringItem item_;
    bool v_seen_ = false;
    bool is_seen_ = false;
    bool in_v_ = false;
    bool in_is_ = false;
    bool has_is_ = false;
};

bool xml_true(const pugi::xml_attribute& attribute) {
    // pugixml gives an empty value for a missing attribute, so a missing setting reads as false.
    const std::string_view value = attribute.value();
    return value == "1" || value == "true" || value == "on";
}

}  // namespace

std::unique_ptr<Workbook> read_xlsx(const ZipArchive& archive, const std::string& path,
                                    const std::string& name) {
    // The usual place, used when the package relationships name no main document.
    std::string workbook_part = "xl/workbook.xml";
    // The empty part name asks for the relationships of the package itself.
    for (const auto& [id, relationship] : read_relationships(archive, "")) {
        if (type_is(relationship, "officeDocument")) workbook_part = relationship.target;
    }
    // Tested before the part is looked up, so that a binary workbook gets its own message rather
    // than the general one.
    if (std::string_view(workbook_part).ends_with(".bin")) {
        throw SpreadsheetError("it is a binary workbook (.xlsb); save it as .xlsx to open it");
    }
    if (!archive.has(workbook_part)) throw SpreadsheetError("it is not an .xlsx workbook");

    std::vector<char> data = archive.read(workbook_part);
    pugi::xml_document document;
    parse_part(document, data, workbook_part);
    const pugi::xml_node root = child_named(document, "workbook");
    if (!root) throw SpreadsheetError("it is not an .xlsx workbook");
    const bool date1904 = xml_true(child_named(root, "workbookPr").attribute("date1904"));
    const int active_tab =
        child_named(child_named(root, "bookViews"), "workbookView").attribute("activeTab").as_int();

    const auto relationships = read_relationships(archive, workbook_part);
    // These stay empty when the workbook has no such part, which both readers below accept.
    std::string styles_part;
    std::string strings_part;
    for (const auto& [id, relationship] : relationships) {
        if (type_is(relationship, "styles")) styles_part = relationship.target;
        if (type_is(relationship, "sharedStrings")) strings_part = relationship.target;
    }
    const std::vector<std::string> formats = read_cell_formats(archive, styles_part);
    // One budget for the whole workbook, so that many sheets together are held to the same limits
    // as a single one.
    CellBudget budget;
    const std::vector<std::string> strings = read_shared_strings(archive, strings_part, budget);

    auto workbook = std::make_unique<Workbook>(name, path);
    int tab = 0;
    std::string active_sheet;
    for (pugi::xml_node node = child_named(root, "sheets").first_child(); node;
         node = node.next_sibling()) {
        if (node.type() != pugi::node_element || local_name(node.name()) != "sheet") continue;
        // Sheets without cells are counted too, because activeTab counts them: with a chart sheet,
        // A and B, an activeTab of 2 means B. The step therefore has to come before such sheets
        // are skipped.
        const bool is_active_tab = tab++ == active_tab;
        const auto found = relationships.find(attribute_named(node, "id").value());
        // Chart sheets and other sheets without cells are not worksheets.
        if (found == relationships.end() || !type_is(found->second, "worksheet")) continue;
        const std::string& part = found->second.target;
        Sheet& sheet =
            workbook->add_sheet(usable_sheet_name(*workbook, node.attribute("name").value()));
        // The name is taken from the stored sheet, not from the file, because activate_sheet below
        // has to find it in this workbook.
        if (is_active_tab) active_sheet = sheet.name();
        // Each sheet gets a fresh reader, so depth, row and column start anew, while formats,
        // texts and budget are shared.
        SheetReader reader(sheet, formats, strings, date1904, budget);
        stream_part(archive, part, reader);
    }
    budget.finish();
    // This check has to precede the next line, which falls back to the first sheet when the active
    // tab is a chart sheet or out of range.
    if (workbook->sheet_count() == 0) throw SpreadsheetError("the workbook has no worksheet");
    workbook->activate_sheet(active_sheet.empty() ? workbook->sheet(0).name() : active_sheet);
    return workbook;
}

}  // namespace velmora
