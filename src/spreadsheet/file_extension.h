#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace velmora {

// The extension of `path` with its dot (".xlsx"), ASCII letters lower-cased; empty when
// the name has none.
inline std::string lower_extension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace velmora
