/*
 * Finds a source by comparing its key with those of the earlier runs, oldest first, so a key added
 * twice is reported under its first run.
 */
#include "app/added_sources.h"

namespace velmora {

int AddedSources::run_of(const std::string& key) const {
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool AddedSources::confirm(UserInterface& ui, const std::string& key,
                           const std::string& name) const {
    const int run = run_of(key);
    if (run == 0) return true;
    return ui.ask_yes_no(
        "Confirm", name + " was already added as run " + std::to_string(run) + ". Add it again?");
}

}  // namespace velmora
