#pragma once

// The one table of velmora-cli's options. The parser reads from it which options a
// command takes, which take a value, which may be repeated and what else an option needs;
// --help of every command and the manual page are written from its texts. A new option is
// one entry here (docs/CODING.md, "How to add an option").

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct CliOptions;

// The commands as bits, so that an option names every command it belongs to.
using CommandSet = unsigned;
inline constexpr CommandSet kCorrect = 1;
inline constexpr CommandSet kTable = 2;
inline constexpr CommandSet kExport = 4;
inline constexpr CommandSet kEveryCommand = kCorrect | kTable | kExport;

// What follows an option: nothing (a flag), one value (as the next argument or after
// '='), or a list (every argument up to the next option).
enum class OptionValue { none, one, list };

// What else an option needs on the command line to mean anything; given without it, the
// option is refused with "NAME applies to ... only". table_rdml_output: an RDML output of
// workbook or CSV inputs, whose columns the option names (RDML inputs bring their own).
enum class OptionNeeds { nothing, office, report, rdml_output, table_rdml_output, workbook_output };

// One way of writing an option in the help: its value's placeholder ("COL", "'COL=TEXT'",
// empty for a flag) and what it does. The text is paragraphs separated by '\n', each
// wrapped to the page; a line that begins with a blank is shown as written (a layout
// example). An empty text joins the option to the help entry before it, which then
// describes both.
struct OptionForm {
    std::string value;
    std::string text;
};

struct CliOption {
    std::string name;   // "--session"
    std::string alias;  // "-h", or empty
    OptionValue value = OptionValue::one;
    bool repeatable = false;  // else a second use is refused
    CommandSet commands = kCorrect;
    OptionNeeds needs = OptionNeeds::nothing;
    std::vector<OptionForm> forms;  // in the order the help shows them
    // Stores the value (empty for a flag) into the options; throws UsageError for a value
    // it cannot take. Null for "--", which the parser handles itself.
    void (*apply)(CliOptions& options, const std::string& value) = nullptr;
};

// Every option in the order of the help pages.
const std::vector<CliOption>& cli_option_table();

// The entry of `name` (an option's name or alias) that belongs to `command`, else the first
// entry of that name for any command, else null.
const CliOption* find_option(std::string_view name, CommandSet command);

// The words after "NAME applies to " when what an option needs is missing, such as
// "--office only".
std::string needs_text(OptionNeeds needs);

}  // namespace velmora
