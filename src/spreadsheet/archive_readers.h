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

// The cells a workbook file may fill are bounded by memory: a quarter of the machine's
// memory, counting workbook_cell_bytes per cell, and never fewer than min_workbook_cells.
// The bytes of text its cells may hold together have a fixed bound. A file that expands
// to more is refused instead of exhausting memory.
inline constexpr std::size_t min_workbook_cells = 10'000'000;
inline constexpr std::size_t max_workbook_text_bytes = std::size_t{256} << 20;
// The memory one cell takes while a workbook is read and held: the stored cell and its
// share of the row's storage, as measured on the .xlsx and .ods roads.
inline constexpr std::size_t workbook_cell_bytes = 100;

// The memory the cells of one workbook may take on this machine: a quarter of its
// physical memory, at least min_workbook_cells cells' worth.
std::size_t workbook_memory_allowance();
// Replaces the machine's allowance while it lives (for tests of the refusal).
class ScopedWorkbookMemory {
  public:
    explicit ScopedWorkbookMemory(std::size_t bytes);
    ~ScopedWorkbookMemory();
    ScopedWorkbookMemory(const ScopedWorkbookMemory&) = delete;
    ScopedWorkbookMemory& operator=(const ScopedWorkbookMemory&) = delete;
};
// "1.2 GB" or "350 MB": a size as the refusals give it.
std::string memory_text(std::size_t bytes);
// The refusal of a table of `cells` cells beyond the allowance `allowed` (bytes).
std::string too_many_cells_message(std::size_t cells, std::size_t allowed);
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

// Receives the events of a part read as a stream: element names and attribute names as
// the file spells them (with their prefix), attributes as name and value pairs ending in
// a null pointer. Text arrives in pieces of any size; a CDATA section is marked by
// `text_break` before and after it. A handler reports a fault by throwing
// SpreadsheetError, which ends the reading.
class XmlEvents {
  public:
    virtual ~XmlEvents() = default;
    virtual void start(const char* name, const char** attributes) = 0;
    virtual void end(const char* name) = 0;
    virtual void text(std::string_view piece) = 0;
    virtual void text_break() {}
};

// Reads a part of the archive in one pass, inflated in chunks into a streaming XML
// parser, and gives its events to `events`: no tree of the part is built, so its size
// is not bounded here. Throws SpreadsheetError naming the part when it is not
// well-formed XML or declares entities (which could expand beyond any bound), or the
// handler's own SpreadsheetError.
void stream_part(const ZipArchive& archive, std::string_view part, XmlEvents& events);

// The value of the attribute of that qualified name among an element's attributes, or
// null.
const char* attribute_value(const char** attributes, std::string_view name);
// An attribute read as a whole number as pugixml's as_int reads it: leading blanks and a
// sign allowed, decimal or 0x hexadecimal digits up to the first other character,
// saturating at the ends of the range; `fallback` for a null or empty value.
long long attribute_integer(const char* value, long long fallback = 0);

// A sheet name taken from a file made acceptable to the store: forbidden characters become
// "_", the name is cut to 31 characters and made unique within the workbook.
std::string usable_sheet_name(Workbook& workbook, std::string_view wanted);

// Counts the cells a reader stores and the bytes of their texts. Beyond the text bound it
// refuses the file at once. Beyond the memory allowance it lets the reader go on counting
// without storing, so that finish() can say how much the whole table would need.
class CellBudget {
  public:
    explicit CellBudget(std::size_t allowed_bytes = workbook_memory_allowance());

    // Spends `cells` cells that each hold `text_bytes` bytes of text; false once the
    // cells are beyond the allowance, when the reader stores them no more.
    bool spend(std::size_t cells, std::size_t text_bytes = 0);
    // Refuses a text being built that has grown to `bytes` bytes beyond what is left.
    void check_text(std::size_t bytes) const;
    // Refuses at once a table of `count` entries (the shared texts of a workbook), each
    // costing at least a cell, beyond the allowance.
    void check_cells(std::size_t count) const;
    // Refuses the file when its cells went beyond the allowance.
    void finish() const;

  private:
    [[noreturn]] static void refuse_text();

    std::size_t allowed_cells_;
    std::size_t cells_ = 0;
    std::size_t text_bytes_ = 0;
};

// Parses an ISO 8601 date or date and time ("2020-01-15", "2020-01-15T10:30:00.5") into
// a serial of the 1900 date system; false when the text is no such date.
bool iso_date_serial(std::string_view text, double& serial, bool& has_time);

}  // namespace velmora
