#pragma once

// The one way a text of the tables gets into an XML document (RDML, the parts of an
// .xlsx workbook, SVG pictures, the HTML report): a document that holds a byte that is not
// UTF-8, or a character XML 1.0 has no place for, cannot be read back by any parser.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The character that stands for one XML 1.0 cannot hold.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// `text` as XML 1.0 character data, before any escaping: bytes that start no valid UTF-8
// sequence are read as Latin-1 (as as_utf8 does), and every character XML 1.0 cannot
// hold (the controls U+0000-U+001F other than tab, line feed and carriage return, and
// U+FFFE, U+FFFF) becomes U+FFFD. Each replacement is counted (xml_replacements).
std::string xml_text(std::string_view text);

// Replacements made by xml_text in this process so far, on every thread; a writer tells
// the user the difference over its document.
std::size_t xml_replacements();

}  // namespace velmora
