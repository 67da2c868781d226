// A workbook reader that parses each part into a whole pugixml tree and walks it: slow
// and hungry, but plain. The tests compare the streaming readers against it.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>

#include "engine/data_table.h"
#include "spreadsheet/archive_readers.h"
#include "tree_reference.h"

namespace velmora::testing {
namespace {

// The number formats that .xlsx files refer to by number without defining them.
std::string builtin_format(int id) {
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
    // An id outside the table and both ranges, such as 5 or 200, falls back to the general format
    // instead of failing the load.
    return std::string(general_format);
}

// Decodes the _xHHHH_ escapes by which .xlsx texts carry characters XML cannot hold.
std::string decode_escapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape takes seven bytes, so i + 6 must still lie inside the text before its closing
        // underscore is looked at. "_x000D_" alone just passes, with 6 < 7.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned code = 0;
            const auto [end, error] =
                std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
            // All four digits have to be consumed: in "_x12G4_" the parse stops at the G, and the
            // text is then copied as it stands.
            if (error == std::errc() && end == text.data() + i + 6) {
                // The code is written as UTF-8. Four hex digits reach at most 0xFFFF, so three
                // bytes are the longest form: _x00E9_ gives C3 A9 and _x20AC_ gives E2 82 AC.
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
                // Together with the loop's own step this passes all seven bytes. The decoded
                // character is not scanned again, so "_x005F_x000D_" yields the literal text
                // "_x000D_".
                i += 6;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// The text of a string item: its own <t> and the <t> of its rich-text runs, not the
// phonetic guides.
std::string string_item_text(const pugi::xml_node& item) {
    std::string text;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = local_name(child.name());
        if (name == "t") {
            text += child.text().get();
        } else if (name == "r") {
            text += child_named(child, "t").text().get();
        }
    }
    // Decoding waits until the runs are joined, so an escape is recognised even when its
    // characters are spread over two runs.
    return decode_escapes(text);
}

// Directory part of an archive path, with its slash ("xl/" for "xl/workbook.xml").
std::string directory_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    // A part at the root of the archive gets an empty directory, so that directory plus file name
    // still gives the full path.
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target resolved against the directory of the part that names it.
std::string resolve_target(const std::string& base_directory, std::string_view target) {
    // A target with a leading slash counts from the root of the archive and ignores the base
    // directory.
    std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                                 : base_directory + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    // With the base "xl/worksheets/" and the target "../styles.xml", the ".." removes "worksheets"
    // and the result is "xl/styles.xml". A trailing slash gives one last empty segment, which is
    // dropped.
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        const std::string segment = joined.substr(start, slash - start);
        if (segment == "..") {
            // A ".." with nothing left to remove is ignored, so the result cannot climb above the
            // root of the archive.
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

// The type is kept as the full URI, for type_is to compare. The target is already resolved to a
// path inside the archive, so callers can look it up directly.
struct Relationship {
    std::string type;
    std::string target;
};

// The relationships of a part, by id; none when the part has no relationship file.
std::map<std::string, Relationship> read_relationships(const ZipArchive& archive,
                                                       std::string_view part) {
    // "xl/workbook.xml" leads to "xl/_rels/workbook.xml.rels". An empty part leads to
    // "_rels/.rels", the relationships of the whole package, which is how read_xlsx_tree finds the
    // workbook.
    const std::string directory = directory_of(part);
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
        // External targets, such as the address of a hyperlink, lie outside the archive and must
        // not be resolved as paths in it.
        if (std::string_view(node.attribute("TargetMode").value()) == "External") continue;
        relationships[node.attribute("Id").value()] =
            Relationship{node.attribute("Type").value(),
                         resolve_target(directory, node.attribute("Target").value())};
    }
    return relationships;
}

// Compares only the last segment of the type URI, because the transitional and strict forms of the
// format use different prefixes. The added slash makes the whole segment count: "/mystyles" does
// not match "styles".
bool type_is(const Relationship& relationship, std::string_view kind) {
    return std::string_view(relationship.type).ends_with("/" + std::string(kind));
}

// The number format of every cell style, by style index.
std::vector<std::string> read_cell_formats(const ZipArchive& archive, const std::string& part) {
    std::vector<std::string> formats;
    // Without a styles part the list stays empty, and SheetReader::read_cell then leaves every
    // cell in the general format.
    if (part.empty() || !archive.has(part)) return formats;
    std::vector<char> data = archive.read(part);
    pugi::xml_document document;
    parse_part(document, data, part);
    const pugi::xml_node root = child_named(document, "styleSheet");
    std::map<int, std::string> defined;
    for (pugi::xml_node node = child_named(root, "numFmts").first_child(); node;
         node = node.next_sibling()) {
        if (local_name(node.name()) != "numFmt") continue;
        defined[node.attribute("numFmtId").as_int()] = node.attribute("formatCode").value();
    }
    // The s attribute of a cell is a position in cellXfs, so each xf must add exactly one entry,
    // in file order.
    for (pugi::xml_node node = child_named(root, "cellXfs").first_child(); node;
         node = node.next_sibling()) {
        if (local_name(node.name()) != "xf") continue;
        const int id = node.attribute("numFmtId").as_int();
        // A format defined in the file wins over the built-in one of the same id.
        const auto found = defined.find(id);
        formats.push_back(found != defined.end() ? found->second : builtin_format(id));
    }
    return formats;
}

// Collects the shared texts in file order, because a cell of type "s" refers to them by position
// from zero. An item without text still adds an empty string, or the later positions would shift.
std::vector<std::string> read_shared_strings(const ZipArchive& archive, const std::string& part) {
    std::vector<std::string> strings;
    if (part.empty() || !archive.has(part)) return strings;
    std::vector<char> data = archive.read(part);
    pugi::xml_document document;
    parse_part(document, data, part);
    const pugi::xml_node root = child_named(document, "sst");
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (item.type() == pugi::node_element && local_name(item.name()) == "si") {
            strings.push_back(string_item_text(item));
        }
    }
    return strings;
}

// Splits a cell reference such as "AB12" into column and row; false when it is none.
bool parse_reference(std::string_view reference, int& col, int& row) {
    std::size_t i = 0;
    long column = 0;
    // Four letters at most are read, which keeps the column far from overflowing; a fifth is left
    // to the row number, where it fails the parse. For "AB12" the column becomes 1, then 1 * 26 +
    // 2 = 28.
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
    if (error != std::errc() || end != reference.data() + reference.size()) return false;
    // The outputs are written only on success, so after a failed parse the caller still has its
    // old column and row.
    col = static_cast<int>(column);
    row = number;
    return true;
}

// Fills one sheet from the tree of its worksheet part: read works out where each cell lies and
// read_cell what it holds. Apart from the date flag it keeps only references, so the sheet, both
// lists and the budget must outlive it.
class SheetReader {
  public:
    SheetReader(Sheet& sheet, const std::vector<std::string>& formats,
                const std::vector<std::string>& strings, bool date1904, CellBudget& budget)
        : sheet_(sheet),
          formats_(formats),
          strings_(strings),
          date1904_(date1904),
          budget_(budget) {}

    void read(const pugi::xml_node& worksheet) {
        const pugi::xml_node data = child_named(worksheet, "sheetData");
        int row = 0;
        for (pugi::xml_node row_node = data.first_child(); row_node;
             row_node = row_node.next_sibling()) {
            if (row_node.type() != pugi::node_element || local_name(row_node.name()) != "row") {
                continue;
            }
            const pugi::xml_attribute number = row_node.attribute("r");
            // A row without a number follows the one before it: after row 5 comes row 6.
            row = number ? number.as_int() : row + 1;
            // A row beyond the sheet fails with its first cell; the number stays in range.
            row = std::min(row, max_sheet_rows + 1);
            int col = 0;
            for (pugi::xml_node cell = row_node.first_child(); cell; cell = cell.next_sibling()) {
                if (cell.type() != pugi::node_element || local_name(cell.name()) != "c") continue;
                const pugi::xml_attribute reference = cell.attribute("r");
                // Starts as the row's own number and is replaced by the one in the cell's
                // reference, so that the two can be compared.
                int cell_row = row;
                if (reference) {
                    const bool parsed = parse_reference(reference.value(), col, cell_row);
                    // A row without a number takes the one its cells give.
                    if (parsed && !number) row = cell_row;
                    // A cell must lie in the row that holds it: "B4" inside row 3 is refused, as
                    // is a reference that does not parse.
                    if (!parsed || cell_row != row) {
                        throw SpreadsheetError("the sheet \"" + sheet_.name() +
                                               "\" has a cell with the bad reference \"" +
                                               reference.value() + "\"");
                    }
                } else {
                    // A cell without a reference stands right of the one before it: after C3 comes
                    // D3, and the first in a row is column 1.
                    ++col;
                }
                read_cell(cell, col, row);
            }
        }
    }

  private:
    // Does not return, whatever the result type suggests. The checks in read_cell rely on this, as
    // the index into strings_ is used right after one.
    void fail(int col, int row, const std::string& what) const {
        throw SpreadsheetError("the cell " + cell_reference(col, row) + " of the sheet \"" +
                               sheet_.name() + "\" " + what);
    }

    // Chooses the value by the cell's t attribute; a missing or unlisted type is read as a number.
    // The early returns leave the cell unwritten, its format included, and spend no budget.
    void read_cell(const pugi::xml_node& cell, int col, int row) {
        const std::string_view type = cell.attribute("t").value();
        // pugixml gives an empty string, not null, for a missing node, so *v == 0 covers both an
        // absent and an empty <v>.
        const char* v = child_named(cell, "v").text().get();
        const pugi::xml_attribute style = cell.attribute("s");
        std::string_view format = general_format;
        if (style) {
            const unsigned index = style.as_uint();
            // A style index past the end of the list keeps the general format.
            if (index < formats_.size()) format = formats_[index];
        }
        SheetValue value;
        if (type == "s") {
            if (*v == 0) return;
            char* end = nullptr;
            const unsigned long index = std::strtoul(v, &end, 10);
            // "12x" fails by its leftover character. "-1" wraps round to a huge number in strtoul
            // and so fails the range check.
            if (*end != 0 || index >= strings_.size()) fail(col, row, "refers to a missing text");
            value = SheetValue::of_text(strings_[index]);
        } else if (type == "inlineStr") {
            // Some writers put the text of an inline string into <v>.
            const pugi::xml_node inline_string = child_named(cell, "is");
            value = SheetValue::of_text(inline_string ? string_item_text(inline_string)
                                                      : decode_escapes(v));
        } else if (type == "str" || type == "e") {
            value = SheetValue::of_text(decode_escapes(v));
        } else if (type == "b") {
            if (*v == 0) return;
            const std::string_view truth = v;
            // Booleans are stored as text, and anything other than "0" or "false" counts as true.
            value = SheetValue::of_text(truth == "0" || truth == "false" ? "FALSE" : "TRUE");
        } else if (type == "d") {
            if (*v == 0) return;
            double serial = 0.0;
            bool has_time = false;
            // Text that is no ISO date is kept as it is. A real date under a style that is not a
            // date format gets one here, with the time of day if the text has one.
            if (!iso_date_serial(v, serial, has_time)) {
                value = SheetValue::of_text(v);
            } else {
                if (!is_date_format(format))
                    format = has_time ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd";
                value = SheetValue::of_date(serial);
            }
        } else {
            if (*v == 0) {
                // An empty cell goes on only when it carries a format, which is then stored with
                // an empty value.
                if (format == general_format) return;
            } else {
                double number = 0.0;
                const std::string_view text = v;
                // Some writers put a plus sign before positive numbers.
                const bool plus = text.size() > 1 && text[0] == '+' && text[1] != '-';
                // std::from_chars takes no plus sign, so one is stepped over. In "+-5" the plus
                // stays, which makes the parse fail.
                const char* first = text.data() + (plus ? 1 : 0);
                const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
                // The whole text has to be a number: "1,5" stops at the comma and "1e999" is out
                // of range, and both are refused.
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
        budget_.spend(1, value.text.size());
        // The format goes in before the value, because a date written into a cell without a date
        // format brings the store's default one.
        if (format != general_format) sheet_.set_number_format(col, row, format);
        sheet_.set_value(col, row, value);
    }

    Sheet& sheet_;
    const std::vector<std::string>& formats_;
    const std::vector<std::string>& strings_;
    bool date1904_;
    // Shared by all sheets of a workbook, so what one sheet spends is gone for the next.
    CellBudget& budget_;
};

// A missing attribute reads as an empty string and so as false.
bool xml_true(const pugi::xml_attribute& attribute) {
    const std::string_view value = attribute.value();
    return value == "1" || value == "true" || value == "on";
}

}  // namespace

// Follows the relationships from the package to the workbook part, and from there to the styles,
// shared strings and worksheets. Styles and strings are read first because each SheetReader looks
// cells up in them.
std::unique_ptr<Workbook> read_xlsx_tree(const ZipArchive& archive, const std::string& path,
                                         const std::string& name) {
    std::string workbook_part = "xl/workbook.xml";
    for (const auto& [id, relationship] : read_relationships(archive, "")) {
        if (type_is(relationship, "officeDocument")) workbook_part = relationship.target;
    }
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
    // Without a stored view this is 0, the first tab.
    const int active_tab =
        child_named(child_named(root, "bookViews"), "workbookView").attribute("activeTab").as_int();

    const auto relationships = read_relationships(archive, workbook_part);
    std::string styles_part;
    std::string strings_part;
    for (const auto& [id, relationship] : relationships) {
        if (type_is(relationship, "styles")) styles_part = relationship.target;
        if (type_is(relationship, "sharedStrings")) strings_part = relationship.target;
    }
    const std::vector<std::string> formats = read_cell_formats(archive, styles_part);
    const std::vector<std::string> strings = read_shared_strings(archive, strings_part);

    auto workbook = std::make_unique<Workbook>(name, path);
    CellBudget budget;
    int tab = 0;
    std::string active_sheet;
    for (pugi::xml_node node = child_named(root, "sheets").first_child(); node;
         node = node.next_sibling()) {
        if (node.type() != pugi::node_element || local_name(node.name()) != "sheet") continue;
        // Every sheet element counts as a tab, chart sheets too, so the counter moves on before
        // any are skipped. With a worksheet, a chart and a worksheet, an activeTab of 2 means the
        // second worksheet.
        const bool is_active_tab = tab++ == active_tab;
        const auto found = relationships.find(attribute_named(node, "id").value());
        // Chart sheets and other sheets without cells are not worksheets.
        if (found == relationships.end() || !type_is(found->second, "worksheet")) continue;
        const std::string& part = found->second.target;
        Sheet& sheet =
            workbook->add_sheet(usable_sheet_name(*workbook, node.attribute("name").value()));
        // The name is taken from the sheet as added, since activate_sheet looks for that one
        // below.
        if (is_active_tab) active_sheet = sheet.name();
        std::vector<char> sheet_data = archive.read(part);
        pugi::xml_document sheet_document;
        parse_part(sheet_document, sheet_data, part);
        SheetReader(sheet, formats, strings, date1904, budget)
            .read(child_named(sheet_document, "worksheet"));
    }
    // A workbook of chart sheets alone ends here, so sheet(0) exists below. That first worksheet
    // becomes active when the stored active tab is not a worksheet.
    if (workbook->sheet_count() == 0) throw SpreadsheetError("the workbook has no worksheet");
    workbook->activate_sheet(active_sheet.empty() ? workbook->sheet(0).name() : active_sheet);
    return workbook;
}

}  // namespace velmora::testing
