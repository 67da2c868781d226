#pragma once

#include <cctype>
#include <string>

namespace velmora {

// `text` with its ASCII letters lower-cased; other bytes (UTF-8 included) stay as they are.
// Names in the RDML tables compare ignoring case through this key.
inline std::string lower_ascii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace velmora
