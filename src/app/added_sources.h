#pragma once

#include <string>
#include <vector>

#include "messages/user_interface.h"

namespace velmora {

// The files or blocks read into the current data table, one per run in reading order, so
// that reading one of them a second time can be asked about first: its cases would count
// twice in the ratios.
class AddedSources {
  public:
    // Forgets every source; the next one read starts a new table.
    void clear() { keys_.clear(); }
    // Notes the source of the run just read.
    void add(std::string key) { keys_.push_back(std::move(key)); }
    // The run (from 1) first read from `key`, 0 when it was not read.
    int run_of(const std::string& key) const;

    // When `key` was read before, asks "<name> was already added as run N. Add it again?"
    // and returns the answer; true without a question for a new source.
    bool confirm(UserInterface& ui, const std::string& key, const std::string& name) const;

  private:
    std::vector<std::string> keys_;
};

}  // namespace velmora
