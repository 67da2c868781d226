/*
 * Decides whether an archive is an OpenDocument or an Office Open XML workbook and hands it to the
 * matching reader, and holds helpers for turning archive parts into sheets. parse_part bounds and
 * parses a part's XML, and the lookups by local name then find nodes whatever namespace prefix the
 * file chose. usable_sheet_name and iso_date_serial turn names and dates from a file into values
 * the store can take. A CellBudget carries running totals, so one object has to serve a whole
 * workbook for its limits to hold.
 */
#include "spreadsheet/archive_readers.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/data_table.h"
#include "engine/text_util.h"
#include "spreadsheet/ods_reader.h"
#include "spreadsheet/xlsx_reader.h"

namespace velmora {

std::string_view local_name(const char* qualified) {
    // The prefix ends at the first colon: "table:name" gives "name", and a name without a colon is
    // returned whole. The view points into the caller's string.
    const char* colon = std::strchr(qualified, ':');
    return colon == nullptr ? std::string_view(qualified) : std::string_view(colon + 1);
}

pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Text and comment nodes are passed over, since only elements count as a match.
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

void parse_part(pugi::xml_document& document, std::vector<char>& data, std::string_view part,
                bool all_whitespace) {
    // Counting bytes before parsing gives a cheap upper estimate: closing tags and "=" signs
    // inside text count too, so a part may be refused with fewer real tags than the limit.
    const auto marks =
        std::count_if(data.begin(), data.end(), [](char c) { return c == '<' || c == '='; });
    if (static_cast<std::size_t>(marks) > max_part_tags) {
        throw SpreadsheetError("the part " + std::string(part) +
                               " has more tags than the program can hold");
    }
    // A cell holding a single blank is a blank, not an empty cell.
    const unsigned options = pugi::parse_default | (all_whitespace ? pugi::parse_ws_pcdata
                                                                   : pugi::parse_ws_pcdata_single);
    // The last byte of the buffer is not part of the XML, so data must hold at least that byte.
    // Parsing in place rewrites the buffer, and the document's names and values point into it.
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(data.data(), data.size() - 1, options, pugi::encoding_auto);
    if (!result) {
        throw SpreadsheetError("the part " + std::string(part) + " is not well-formed XML (" +
                               result.description() + " at byte " + std::to_string(result.offset) +
                               ")");
    }
}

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
            // falls before a character's first byte and never splits one.
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
            // The test sees the count before it is raised, so the cut comes at the first character
            // beyond the allowed number.
            if (count++ == characters) return text.substr(0, i);
        }
        return text;
    };
    name = cut(name, 31);
    // A wanted name that is empty, or consisted of apostrophes alone, gets the first free name of
    // the form Sheet1, Sheet2.
    if (name.empty()) {
        for (int n = 1;; ++n) {
            name = "Sheet" + std::to_string(n);
            if (workbook.sheet_index(name) < 0) return name;
        }
    }
    if (workbook.sheet_index(name) < 0) return name;
    for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // The suffix is paid for out of the 31 characters: " (2)" takes 4 and leaves 27 for the
        // name, " (10)" takes 5 and leaves 26.
        const std::string candidate = cut(name, 31 - suffix.size()) + suffix;
        if (workbook.sheet_index(candidate) < 0) return candidate;
    }
}

void CellBudget::refuse() {
    throw SpreadsheetError("it holds more than " + std::to_string(max_workbook_cells) +
                           " cells or " + std::to_string(max_workbook_text_bytes >> 20) +
                           " MB of text, more than the program can hold");
}

void CellBudget::spend(std::size_t cells, std::size_t text_bytes) {
    // Compared with what is left rather than by adding first, so a huge count cannot wrap round.
    // cells_ never passes the limit, which keeps the subtraction from going below zero.
    if (cells > max_workbook_cells - cells_) refuse();
    cells_ += cells;
    const std::size_t left = max_workbook_text_bytes - text_bytes_;
    // Dividing avoids an overflowing product: with 10 bytes left and 3 bytes per cell, 3 cells
    // pass and 4 are refused. The test for zero guards the division.
    if (text_bytes > 0 && cells > left / text_bytes) refuse();
    text_bytes_ += cells * text_bytes;
}

void CellBudget::check_text(std::size_t bytes) const {
    // Spends nothing; the finished text still has to be charged through spend.
    if (bytes > max_workbook_text_bytes - text_bytes_) refuse();
}

namespace {

bool read_int(std::string_view text, std::size_t& pos, std::size_t digits, int& value) {
    if (pos + digits > text.size()) return false;
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + pos + digits, value);
    // The number must fill the whole width, so "1-" is refused where two digits are due. pos moves
    // only on success.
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

bool iso_date_serial(std::string_view text, double& serial, bool& has_time) {
    std::size_t pos = 0;
    CivilDate date;
    if (!read_int(text, pos, 4, date.year) || !expect(text, pos, '-') ||
        !read_int(text, pos, 2, date.month) || !expect(text, pos, '-') ||
        !read_int(text, pos, 2, date.day)) {
        return false;
    }
    const std::optional<double> day = date_serial(date);
    // date_serial gives no value for a date it cannot turn into a serial, and the text is then
    // refused.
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
        // Seconds are optional, so "10:30" is a complete time.
        if (expect(text, pos, ':')) {
            if (!read_int(text, pos, 2, seconds)) return false;
            if (pos < text.size() && text[pos] == '.') {
                const std::size_t start = pos;
                ++pos;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
                std::from_chars(text.data() + start + 1, text.data() + pos, fraction_seconds);
                const std::size_t digits = pos - start - 1;
                // The decimals were read as a whole number and are scaled down by their count:
                // ".25" is read as 25 and divided by 10 twice, giving 0.25.
                for (std::size_t i = 0; i < digits; ++i) fraction_seconds /= 10.0;
            }
        }
        if (hours > 23 || minutes > 59 || seconds > 59) return false;
        // The time becomes a fraction of a day: 10:30:00 is 37800 seconds, and 37800 / 86400 is
        // 0.4375.
        fraction = (hours * 3600.0 + minutes * 60.0 + seconds + fraction_seconds) / 86400.0;
        has_time = true;
    }
    // A time zone suffix does not move a spreadsheet date.
    if (pos < text.size() && text[pos] != 'Z' && text[pos] != '+' && text[pos] != '-') {
        return false;
    }
    // serial is written on success alone, whereas has_time may already have changed when the text
    // is refused.
    serial = *day + fraction;
    return true;
}

std::unique_ptr<Workbook> read_workbook_archive(const std::string& path, const std::string& name) {
    const ZipArchive archive(path);
    if (archive.has("mimetype")) {
        std::vector<char> mimetype = archive.read("mimetype");
        // The buffer's last byte is not content and is left out, as in parse_part.
        const std::string type = trim(std::string_view(mimetype.data(), mimetype.size() - 1));
        if (type == "application/vnd.oasis.opendocument.spreadsheet" ||
            type == "application/vnd.oasis.opendocument.spreadsheet-template") {
            return read_ods(archive, path, name);
        }
        // Other OpenDocument types must stop here, because text documents and drawings also hold a
        // content.xml and would reach read_ods below. An unrelated mimetype falls through to the
        // tests on the archive's parts.
        if (type.starts_with("application/vnd.oasis.opendocument.")) {
            throw SpreadsheetError("it is an OpenDocument file but no spreadsheet");
        }
    }
    if (archive.has("_rels/.rels") || archive.has("xl/workbook.xml")) {
        return read_xlsx(archive, path, name);
    }
    if (archive.has("content.xml")) return read_ods(archive, path, name);
    throw SpreadsheetError("it is not an .xlsx or .ods workbook");
}

}  // namespace velmora
