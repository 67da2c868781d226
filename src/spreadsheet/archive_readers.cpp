/*
 * Finds out which kind of workbook a zip archive holds and passes it to the .xlsx or .ods reader,
 * and provides the groundwork for reading its parts. A part is either loaded whole into a pugixml
 * tree, or streamed piece by piece through Expat into an XmlEvents handler. CellBudget counts
 * cells and text against a memory allowance, so that a workbook too large for the machine is
 * refused with a clear message. Refusals are thrown as SpreadsheetError. The remaining helpers
 * turn attribute numbers, ISO dates and sheet names into usable values.
 */
#include "spreadsheet/archive_readers.h"

#include <expat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

#include "engine/data_table.h"
#include "engine/text_util.h"
#include "spreadsheet/ods_reader.h"
#include "spreadsheet/xlsx_reader.h"

namespace velmora {

// Drops a namespace prefix, so "x:row" and "row" both give "row" whatever prefix a file chose. The
// view points into the argument and is valid only as long as that text is.
std::string_view local_name(const char* qualified) {
    const char* colon = std::strchr(qualified, ':');
    return colon == nullptr ? std::string_view(qualified) : std::string_view(colon + 1);
}

// Gives the first match among the direct children, skipping text and comments. Without a match the
// result is a null node, which tests false and can be queried further without harm.
pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && local_name(child.name()) == local) return child;
    }
    return {};
}

pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (local_name(attribute.name()) == local) return attribute;
    }
    return {};
}

// The last byte of `data` is left out of the parse, so the buffer must hold at least one byte.
// Parsing happens in place: it changes the buffer, and the tree may point into it, so `data` must
// outlive `document`.
void parse_part(pugi::xml_document& document, std::vector<char>& data, std::string_view part,
                bool all_whitespace) {
    // Every element needs a '<' and every attribute a '=', so this count is an upper bound on
    // both, taken before the parser allocates anything for them. It errs on the high side: <c
    // r="A1">5</c> counts 3, for one element and one attribute.
    const auto marks =
        std::count_if(data.begin(), data.end(), [](char c) { return c == '<' || c == '='; });
    if (static_cast<std::size_t>(marks) > max_part_tags) {
        throw SpreadsheetError("the part " + std::string(part) +
                               " has more tags than the program can hold");
    }
    // A cell holding a single blank is a blank, not an empty cell.
    const unsigned options = pugi::parse_default | (all_whitespace ? pugi::parse_ws_pcdata
                                                                   : pugi::parse_ws_pcdata_single);
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(data.data(), data.size() - 1, options, pugi::encoding_auto);
    if (!result) {
        throw SpreadsheetError("the part " + std::string(part) + " is not well-formed XML (" +
                               result.description() + " at byte " + std::to_string(result.offset) +
                               ")");
    }
}

namespace {

// The parser of one part and the handler it feeds. Expat is C: a handler's exception
// must not unwind through it, so it is kept here, the parser stopped, and thrown again
// once the parser has returned.
struct StreamState {
    // Not owned here: stream_part holds the parser and frees it.
    XML_Parser parser;
    XmlEvents& events;
    // The first exception of a handler; once it is set, guarded passes no more events on.
    std::exception_ptr fault;
    // Tells a stop made by on_entity from a real syntax error, as XML_Parse reports failure for
    // both.
    bool entities = false;
    // Bytes given to the parser since it last reported anything.
    std::size_t since_event = 0;
};

// The most bytes the parser may take in without reporting an element or a piece of text.
// It holds a tag whole before it reports it, so one tag of many attributes would grow its
// buffer with the tag: a small compressed part could make it take gigabytes. No tag of a
// workbook comes near this.
constexpr std::size_t kLongestTag = std::size_t{16} << 20;

// Every element, text and CDATA callback goes through here. Expat may still deliver a few events
// after a stop, such as the end of an empty element, so the check of `fault` keeps them from a
// handler that has already failed.
template <typename Call>
void guarded(void* data, Call call) {
    auto* state = static_cast<StreamState*>(data);
    state->since_event = 0;
    if (state->fault) return;
    try {
        call(state->events);
    } catch (...) {
        state->fault = std::current_exception();
        // XML_FALSE makes the stop final rather than a pause: XML_Parse then returns an error,
        // which leads stream_part to throw the kept exception.
        XML_StopParser(state->parser, XML_FALSE);
    }
}

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    guarded(data, [&](XmlEvents& events) { events.start(name, attributes); });
}

void on_end(void* data, const XML_Char* name) {
    guarded(data, [&](XmlEvents& events) { events.end(name); });
}

// Expat may deliver one run of text in several calls, and the text has no terminating zero, so the
// length has to be used and the handler has to join the pieces.
void on_text(void* data, const XML_Char* text, int length) {
    guarded(data, [&](XmlEvents& events) {
        events.text(std::string_view(text, static_cast<std::size_t>(length)));
    });
}

// Registered for both the start and the end of a CDATA section, so the handler gets a text_break
// at either edge.
void on_cdata(void* data) {
    guarded(data, [](XmlEvents& events) { events.text_break(); });
}

// Entities declared in a document type could expand far beyond the file; the workbook
// formats declare none, so a part that does is refused.
void on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
               const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* state = static_cast<StreamState*>(data);
    state->entities = true;
    XML_StopParser(state->parser, XML_FALSE);
}

}  // namespace

// Feeds the part to Expat as it is unpacked, so the whole part is never held here. `events` is
// called during this function, and may already have received part of the content when an error is
// thrown.
void stream_part(const ZipArchive& archive, std::string_view part, XmlEvents& events) {
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                         XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    StreamState state{parser.get(), events, nullptr};
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    XML_SetCdataSectionHandler(parser.get(), on_cdata, on_cdata);
    XML_SetEntityDeclHandler(parser.get(), on_entity);
    // The order matters: after a stop, Expat's own error says only that parsing was aborted, so a
    // handler's exception and the entity refusal must be looked at first.
    const auto malformed = [&] {
        if (state.fault) std::rethrow_exception(state.fault);
        if (state.entities) {
            throw SpreadsheetError("the part " + std::string(part) + " declares entities");
        }
        throw SpreadsheetError("the part " + std::string(part) + " is not well-formed XML (" +
                               XML_ErrorString(XML_GetErrorCode(parser.get())) + " at byte " +
                               std::to_string(XML_GetCurrentByteIndex(parser.get())) + ")");
    };
    archive.stream(part, [&](const char* bytes, std::size_t size) {
        if (XML_Parse(parser.get(), bytes, static_cast<int>(size), XML_FALSE) != XML_STATUS_OK) {
            malformed();
        }
        // The callbacks have run inside XML_Parse and set the counter to 0 if anything was
        // reported, so a piece with an event still counts in full. With pieces of 64 KB, the limit
        // trips at the 256th silent piece after one with an event. Long comments count as well,
        // since no handler reports them.
        state.since_event += size;
        if (state.since_event > kLongestTag) {
            throw SpreadsheetError(
                "the part " + std::string(part) +
                " holds a tag longer than 16 MB, more than the program can hold");
        }
    });
    // Tells Expat that the input is over. Without this call a part cut off in the middle, with
    // elements still open, would pass as complete.
    if (XML_Parse(parser.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK) malformed();
}

// Expat passes names and values in turn, ended by a null pointer. The whole name is compared,
// prefix included, unlike in attribute_named. An absent attribute gives null, which
// attribute_integer accepts.
const char* attribute_value(const char** attributes, std::string_view name) {
    for (const char** at = attributes; *at != nullptr; at += 2) {
        if (name == *at) return at[1];
    }
    return nullptr;
}

// Reads leading blanks, a sign, an optional 0x and then digits up to the first other character:
// "12px" gives 12 and "-0x1F" gives -31. The fallback serves only a missing or empty value; text
// without digits gives 0. Numbers out of range are held at the nearest limit.
long long attribute_integer(const char* value, long long fallback) {
    if (value == nullptr || *value == 0) return fallback;
    const char* s = value;
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    const bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) s += 2;
    constexpr unsigned long long top = std::numeric_limits<long long>::max();
    unsigned long long result = 0;
    bool overflow = false;
    for (;; ++s) {
        unsigned digit = 0;
        if (*s >= '0' && *s <= '9') {
            digit = static_cast<unsigned>(*s - '0');
        } else if (hex && (*s | 0x20) >= 'a' && (*s | 0x20) <= 'f') {
            // Setting bit 0x20 turns a capital into its small letter, so 'F' and 'f' both give 15.
            digit = static_cast<unsigned>((*s | 0x20) - 'a' + 10);
        } else {
            break;
        }
        const unsigned base = hex ? 16 : 10;
        // Tested before multiplying, so the product cannot wrap. The bound is top + 1, or 2^63,
        // because the lowest negative number has that magnitude.
        if (result > (top + 1 - digit) / base) overflow = true;
        if (!overflow) result = result * base + digit;
    }
    if (negative) {
        // A magnitude of exactly 2^63 also takes the first branch, where the minimum is the exact
        // answer; negating it as a long long would overflow.
        return overflow || result > top ? std::numeric_limits<long long>::min()
                                        : -static_cast<long long>(result);
    }
    return overflow || result > top ? std::numeric_limits<long long>::max()
                                    : static_cast<long long>(result);
}

// Makes a name that the workbook does not hold yet: forbidden characters become '_', apostrophes
// at the ends go, and at most 31 characters stay. Uniqueness is checked only against sheets
// already in the workbook, so add each sheet before asking for the next name.
std::string usable_sheet_name(Workbook& workbook, std::string_view wanted) {
    std::string name;
    for (const char c : wanted) {
        name += std::string_view(":\\/?*[]").find(c) == std::string_view::npos ? c : '_';
    }
    while (!name.empty() && name.front() == '\'') name.erase(name.begin());
    while (!name.empty() && name.back() == '\'') name.pop_back();
    // Cuts to at most `characters` UTF-8 characters.
    const auto cut = [](std::string text, std::size_t characters) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a cut
            // falls just before a first byte and never splits a character.
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
            if (count++ == characters) return text.substr(0, i);
        }
        return text;
    };
    name = cut(name, 31);
    if (name.empty()) {
        for (int n = 1;; ++n) {
            name = "Sheet" + std::to_string(n);
            if (workbook.sheet_index(name) < 0) return name;
        }
    }
    if (workbook.sheet_index(name) < 0) return name;
    for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // The suffix counts towards the limit: " (2)" takes 4 characters and leaves 27 for the
        // name, " (10)" leaves 26.
        const std::string candidate = cut(name, 31 - suffix.size()) + suffix;
        if (workbook.sheet_index(candidate) < 0) return candidate;
    }
}

namespace {

// The allowance that replaces the machine's, when one is set; 0 when none is.
std::atomic<std::size_t> memory_override{0};

}  // namespace

// A quarter of the physical memory, so 4 GB on a machine with 16 GB, but never less than the room
// for min_workbook_cells. When sysconf cannot tell, the machine counts as 0 and that minimum
// applies.
std::size_t workbook_memory_allowance() {
    const std::size_t forced = memory_override.load();
    if (forced != 0) return forced;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    const std::size_t machine = pages > 0 && page_size > 0 ? static_cast<std::size_t>(pages) *
                                                                 static_cast<std::size_t>(page_size)
                                                           : std::size_t{0};
    return std::max(machine / 4, min_workbook_cells * workbook_cell_bytes);
}

// Sets the allowance for the whole process, all threads included, until the destructor returns it
// to the machine's own. A value of 0 sets nothing.
ScopedWorkbookMemory::ScopedWorkbookMemory(std::size_t bytes) {
    memory_override.store(bytes);
}

ScopedWorkbookMemory::~ScopedWorkbookMemory() {
    memory_override.store(0);
}

// Units are powers of 1024, so 1536 MB reads "1.5 GB". Anything smaller than a megabyte reads "1
// MB", so a message never speaks of 0 MB.
std::string memory_text(std::size_t bytes) {
    constexpr double gigabyte = 1024.0 * 1024.0 * 1024.0;
    constexpr double megabyte = 1024.0 * 1024.0;
    const double value = static_cast<double>(bytes);
    char text[64];
    if (value >= gigabyte) {
        std::snprintf(text, sizeof text, "%.1f GB", value / gigabyte);
    } else {
        std::snprintf(text, sizeof text, "%.0f MB", std::max(1.0, value / megabyte));
    }
    std::string result = text;
    // "6 GB" rather than "6.0 GB".
    const std::size_t zero = result.find(".0 ");
    if (zero != std::string::npos) result.erase(zero, 2);
    return result;
}

std::string too_many_cells_message(std::size_t cells, std::size_t allowed) {
    // An extreme cell count is held at the largest size instead of wrapping round to a small,
    // misleading figure.
    const std::size_t needed =
        cells > SIZE_MAX / workbook_cell_bytes ? SIZE_MAX : cells * workbook_cell_bytes;
    return "it holds " + std::to_string(cells) + " cells, which need about " + memory_text(needed) +
           "; this machine allows " + memory_text(allowed) + ". Use CSV or split the table";
}

CellBudget::CellBudget(std::size_t allowed_bytes)
    : allowed_cells_(allowed_bytes / workbook_cell_bytes) {}

void CellBudget::refuse_text() {
    throw SpreadsheetError("it holds more than " + std::to_string(max_workbook_text_bytes >> 20) +
                           " MB of text, more than the program can hold");
}

// `text_bytes` is the text of one cell, so 3 cells of 10 bytes add 30. Too many cells only return
// false, and the count goes on, so that a caller who keeps counting gets the full total from
// finish. Too much text throws at once.
bool CellBudget::spend(std::size_t cells, std::size_t text_bytes) {
    cells_ = cells > SIZE_MAX - cells_ ? SIZE_MAX : cells_ + cells;
    if (cells_ > allowed_cells_) return false;
    const std::size_t left = max_workbook_text_bytes - text_bytes_;
    // Dividing avoids an overflow in cells * text_bytes: with 100 bytes left and 10 per cell, 10
    // cells pass and 11 are refused. `left` cannot wrap, as text_bytes_ never passes the maximum.
    if (text_bytes > 0 && cells > left / text_bytes) refuse_text();
    text_bytes_ += cells * text_bytes;
    return true;
}

// Only tests whether the bytes would still fit; spend is what adds them to the total.
void CellBudget::check_text(std::size_t bytes) const {
    if (bytes > max_workbook_text_bytes - text_bytes_) refuse_text();
}

void CellBudget::check_cells(std::size_t count) const {
    if (count > allowed_cells_) {
        throw SpreadsheetError(too_many_cells_message(count, allowed_cells_ * workbook_cell_bytes));
    }
}

// Turns a false from spend into the error, naming all cells counted so far, including those beyond
// the allowance.
void CellBudget::finish() const {
    check_cells(cells_);
}

namespace {

// Needs exactly `digits` characters of number: with two asked for, "7-" fails because the
// conversion stops early. `pos` moves only on success.
bool read_int(std::string_view text, std::size_t& pos, std::size_t digits, int& value) {
    if (pos + digits > text.size()) return false;
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + pos + digits, value);
    if (error != std::errc() || end != text.data() + pos + digits) return false;
    pos += digits;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

// Accepts a date, optionally followed by 'T' with hours and minutes, then seconds and their
// decimals. "2024-03-05T06:00" gives the serial of the day plus 0.25; a blank instead of the 'T'
// is refused. `serial` is written only on success, and `has_time` is true even for midnight.
bool iso_date_serial(std::string_view text, double& serial, bool& has_time) {
    std::size_t pos = 0;
    CivilDate date;
    if (!read_int(text, pos, 4, date.year) || !expect(text, pos, '-') ||
        !read_int(text, pos, 2, date.month) || !expect(text, pos, '-') ||
        !read_int(text, pos, 2, date.day)) {
        return false;
    }
    const std::optional<double> day = date_serial(date);
    if (!day) return false;
    has_time = false;
    double fraction = 0.0;
    if (pos < text.size() && text[pos] == 'T') {
        ++pos;
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        if (!read_int(text, pos, 2, hours) || !expect(text, pos, ':') ||
            !read_int(text, pos, 2, minutes)) {
            return false;
        }
        double fraction_seconds = 0.0;
        if (expect(text, pos, ':')) {
            if (!read_int(text, pos, 2, seconds)) return false;
            if (pos < text.size() && text[pos] == '.') {
                const std::size_t start = pos;
                ++pos;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
                std::from_chars(text.data() + start + 1, text.data() + pos, fraction_seconds);
                const std::size_t digits = pos - start - 1;
                // The digits after the point were read as a whole number and are scaled down here:
                // ".25" gives 25, then 2.5, then 0.25.
                for (std::size_t i = 0; i < digits; ++i) fraction_seconds /= 10.0;
            }
        }
        // Checked after the parse, since two digits can reach 99; 24:00 and a leap second of 60
        // are refused.
        if (hours > 23 || minutes > 59 || seconds > 59) return false;
        fraction = (hours * 3600.0 + minutes * 60.0 + seconds + fraction_seconds) / 86400.0;
        has_time = true;
    }
    // A time zone suffix does not move a spreadsheet date.
    if (pos < text.size() && text[pos] != 'Z' && text[pos] != '+' && text[pos] != '-') {
        return false;
    }
    serial = *day + fraction;
    return true;
}

// Goes by the parts inside the archive, not by the file's extension. The declared mimetype comes
// first; one that names no OpenDocument type decides nothing, and the search goes on with the
// parts.
std::unique_ptr<Workbook> read_workbook_archive(const std::string& path, const std::string& name) {
    const ZipArchive archive(path);
    if (archive.has("mimetype")) {
        std::vector<char> mimetype = archive.read("mimetype");
        // Leaves out the last byte of the buffer, as parse_part does, and trims so that a line end
        // after the type does not spoil the comparison.
        const std::string type = trim(std::string_view(mimetype.data(), mimetype.size() - 1));
        if (type == "application/vnd.oasis.opendocument.spreadsheet" ||
            type == "application/vnd.oasis.opendocument.spreadsheet-template") {
            return read_ods(archive, path, name);
        }
        if (type.starts_with("application/vnd.oasis.opendocument.")) {
            throw SpreadsheetError("it is an OpenDocument file but no spreadsheet");
        }
    }
    if (archive.has("_rels/.rels") || archive.has("xl/workbook.xml")) {
        return read_xlsx(archive, path, name);
    }
    // Reached when no mimetype settled the kind: a content.xml without the .xlsx parts is tried as
    // an OpenDocument spreadsheet.
    if (archive.has("content.xml")) return read_ods(archive, path, name);
    throw SpreadsheetError("it is not an .xlsx or .ods workbook");
}

}  // namespace velmora
