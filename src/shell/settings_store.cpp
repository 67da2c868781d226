/*
 * Keeps settings in a map; a missing key and a record that cannot be opened both read as an empty
 * text.
 */
#include "shell/settings_store.h"

namespace velmora {

std::string MemorySettings::value(const std::string& key) const {
    if (unavailable) return {};
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

bool MemorySettings::set_value(const std::string& key, const std::string& text) {
    if (unavailable || read_only) return false;
    values[key] = text;
    return true;
}

}  // namespace velmora
