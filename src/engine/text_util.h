#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Case-insensitive equality of ASCII texts, used for header and list look-ups.
bool equals_ignore_case(std::string_view a, std::string_view b);
// `text` with its ASCII letters lower-cased; other bytes (UTF-8 included) stay as they
// are. Texts compared ignoring case are keyed by this.
std::string lower_ascii(std::string text);
// Removes leading and trailing blanks (spaces, tabs, line breaks).
std::string trim(std::string_view text);

}  // namespace velmora
