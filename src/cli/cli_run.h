#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velmora {

// Exit codes of velmora-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs velmora-cli with the arguments after the program name; help goes to `out`,
// messages to `err`. Returns the exit code.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmora
