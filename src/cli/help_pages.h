#pragma once

// The help pages of velmora-cli as one structure, shown by --help and written as the
// manual pages velmora-cli(1) and velmora(1); the options come from the option table.

#include <string>
#include <vector>

#include "cli/option_table.h"

namespace velmora {

// One entry of a section: its labels (an option's forms, a command, an exit code; none
// for a paragraph of its own) and its text, as OptionForm's text is written.
struct HelpEntry {
    std::vector<std::string> labels;
    std::string text;
};

// A section: its title in --help (empty: none) and in the manual page, and the column at
// which --help starts the texts of its labelled entries.
struct HelpSection {
    std::string title;
    std::string manual_title;
    size_t text_column = 2;
    std::vector<HelpEntry> entries;
};

struct HelpPage {
    std::string headline;  // the first line of --help
    std::vector<HelpSection> sections;
};

// The help of 'correct' and 'table' (velmora-cli --help) and of 'export'.
HelpPage cli_help_page();
HelpPage export_help_page();

// The help entries of the options of `commands`, in the table's order.
std::vector<HelpEntry> option_entries(CommandSet commands);

// The page as --help prints it, its texts wrapped to 88 columns.
std::string help_text(const HelpPage& page);

// The text of velmora-cli --help and velmora-cli export --help.
std::string cli_help_text();
std::string export_help_text();

// The folder where the package installs the example plates and criteria.
inline constexpr const char* kInstalledExamples = "/usr/share/doc/velmora/examples";

// The manual pages velmora-cli(1) and velmora(1) in the man macros; the examples of
// velmora-cli(1) run on the example files installed in `examples`.
std::string cli_manual_page(const std::string& examples = kInstalledExamples);
std::string window_manual_page();

}  // namespace velmora
