#pragma once

#include <stdexcept>

namespace velmora {

// A failure to read or write an RDML file. The message says what was missing or
// malformed and where, in words a scientist can use to mend the file.
class RdmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace velmora
