/*
 * Looks a source's key up among those already read and asks before reading it again; 0 stands for
 * not found, so runs must be numbered from 1.
 */
#include "app/added_sources.h"

namespace velmora {

int AddedSources::run_of(const std::string& key) const {
    for (const auto& [read, run] : keys_) {
        if (read == key) return run;
    }
    return 0;
}

bool AddedSources::confirm(UserInterface& ui, const std::string& key,
                           const std::string& name) const {
    const int run = run_of(key);
    if (run == 0) return true;
    return ui.ask_yes_no(
        "Confirm", name + " was already added as run " + std::to_string(run) + ". Add it again?",
        DefaultAnswer::no);
}

}  // namespace velmora
