#pragma once

#include <cstddef>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/workbook_store.h"
#include "spreadsheet/zip_archive.h"

namespace velmora {

// The most cells a workbook file may fill, and the most bytes of text its cells may hold
// together: a file that expands to more is refused instead of exhausting memory.
inline constexpr std::size_t max_workbook_cells = 10'000'000;
inline constexpr std::size_t max_workbook_text_bytes = std::size_t{256} << 20;
// The most digits a number format may ask for in one place (integer digits, decimals,
// exponent digits); spreadsheet applications allow 30 decimals at most.
inline constexpr int max_format_digits = 30;

// An .xlsx or .ods file, told apart by what the archive holds rather than by its name:
// a complete workbook named `name` whose source is `path`, or SpreadsheetError with the
// reason (without the file name, which the store adds).
std::unique_ptr<Workbook> read_workbook_archive(const std::string& path, const std::string& name);

// The name of an element or attribute without its namespace prefix.
std::string_view local_name(const char* qualified);
// The first child element with that local name, or an empty node.
pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local);
// The attribute with that local name, or an empty attribute.
pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view local);
// The most tags and attributes (counted by their "<" and "=") a part may have. The parsed
// document takes some sixty bytes per element and forty per attribute, which a limit on
// the part's bytes alone would not bound for parts of tiny tags: this keeps a part's tree
// within about a gigabyte.
inline constexpr std::size_t max_part_tags = 16'000'000;

// Parses a part read from an archive in place; throws SpreadsheetError naming the part
// when it is not well-formed XML or has more than max_part_tags tags and
// attributes. `data` must
// outlive the document. Whitespace-only text
// is kept where it is an element's only content, or everywhere with `all_whitespace`.
void parse_part(pugi::xml_document& document, std::vector<char>& data, std::string_view part,
                bool all_whitespace = false);

// A sheet name taken from a file made acceptable to the store: forbidden characters become
// "_", the name is cut to 31 characters and made unique within the workbook.
std::string usable_sheet_name(Workbook& workbook, std::string_view wanted);

// Counts the cells a reader stores and the bytes of their texts, and refuses the file
// beyond max_workbook_cells or max_workbook_text_bytes with one message.
class CellBudget {
  public:
    // Spends `cells` cells that each hold `text_bytes` bytes of text.
    void spend(std::size_t cells, std::size_t text_bytes = 0);
    // Refuses a text being built that has grown to `bytes` bytes beyond what is left.
    void check_text(std::size_t bytes) const;

  private:
    [[noreturn]] static void refuse();

    std::size_t cells_ = 0;
    std::size_t text_bytes_ = 0;
};

// Parses an ISO 8601 date or date and time ("2020-01-15", "2020-01-15T10:30:00.5") into
// a serial of the 1900 date system; false when the text is no such date.
bool iso_date_serial(std::string_view text, double& serial, bool& has_time);

}  // namespace velmora
