#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Case-insensitive equality of ASCII texts, used for header and list look-ups.
bool equals_ignore_case(std::string_view a, std::string_view b);
// `text` with its ASCII letters lower-cased; other bytes (UTF-8 included) stay as they
// are. Texts compared ignoring case are keyed by this.
std::string lower_ascii(std::string_view text);
// Removes leading and trailing blanks (spaces, tabs, line breaks).
std::string trim(std::string_view text);
// The text as well-formed UTF-8, which workbook files and JSON must hold. Texts from
// files in a single-byte code page (CSV files of older programs) would otherwise make
// them unreadable; each byte that starts no valid sequence is taken as a Latin-1
// character.
std::string as_utf8(std::string_view text);

}  // namespace velmora
