#pragma once

#include <string>
#include <utility>
#include <vector>

#include "messages/user_interface.h"

namespace velmora {

// The files or blocks read into the current data table, in reading order, so
// that reading one of them a second time can be asked about first: its cases would count
// twice in the ratios.
class AddedSources {
  public:
    // Forgets every source; the next one read starts a new table.
    void clear() { keys_.clear(); }
    // Notes the source just read, which became run `run` (its first run when a file holds
    // several).
    void add(std::string key, int run) { keys_.emplace_back(std::move(key), run); }
    // The run (from 1) first read from `key`, 0 when it was not read.
    int run_of(const std::string& key) const;

    // When `key` was read before, asks "<name> was already added as run N. Add it again?"
    // (No preselected, so Enter never reads a source twice) and returns the answer; true
    // without a question for a new source.
    bool confirm(UserInterface& ui, const std::string& key, const std::string& name) const;

  private:
    std::vector<std::pair<std::string, int>> keys_;
};

}  // namespace velmora
