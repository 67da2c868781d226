#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/batch_correction.h"

namespace velmora {

class CorrectionModel;

// Exit codes of velmora-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Counts the characters that an XML output could not hold (xml_text) from its making
// on, and tells their number on standard error when there were any.
class XmlReplacementNote {
  public:
    XmlReplacementNote(std::string option, std::string path);
    // "note: OPTION 'PATH': N characters that XML cannot hold written as U+FFFD".
    void tell(std::ostream& err) const;

  private:
    std::string option_;
    std::string path_;
    std::size_t before_;
};

// Runs a command and turns what it throws into a message on `err` and an exit code:
// usage and input errors give kExitUsage, any other failure kExitFailed.
int run_guarded(std::ostream& err, const std::function<int()>& command);

// From this call on, the tables of a command are not taken apart when it ends but left to
// the end of the process: the program calls it when the process ends right after the
// command, so a table of a million cells costs no teardown.
void leave_tables_to_exit();

// The model of one command, which holds its tables.
class CommandModel {
  public:
    CommandModel();
    ~CommandModel();
    CommandModel(const CommandModel&) = delete;
    CommandModel& operator=(const CommandModel&) = delete;
    CorrectionModel& get() { return *model_; }

  private:
    std::unique_ptr<CorrectionModel> model_;
};

// Runs velmora-cli with the arguments after the program name; help goes to `out`,
// messages to `err`. Returns the exit code.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmora
