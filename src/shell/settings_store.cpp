#include "shell/settings_store.h"

namespace velmora {

std::string MemorySettings::value(const std::string& key) const {
    if (unavailable) return {};
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

void MemorySettings::set_value(const std::string& key, const std::string& text) {
    if (!unavailable) values[key] = text;
}

}  // namespace velmora
