/*
 * Builds the two help pages as data and renders a page as plain text. option_entries turns the
 * rows of the option table into labelled entries; cli_help_page and export_help_page set these
 * among fixed sections, and help_text lays the sections out through wrap. The manual page is made
 * from the same structures, so the texts hold no layout beyond two marks: a line feed ends a
 * paragraph, and a leading blank keeps a line as written. No state is kept: a page is built anew
 * each time it is asked for.
 */
#include "cli/help_pages.h"

#include <sstream>

#include "version.h"

namespace velmora {
namespace {

// The full line length, indentation included: help_text subtracts the indent or the text column
// before it calls wrap, so a text at column 23 is wrapped to 65.
constexpr size_t kPageWidth = 88;

// The lines of a text: its paragraphs wrapped to `width`, a line that begins with a blank
// kept as written.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    // Lengths are counted in bytes, so a character beyond ASCII takes more room here than on the
    // screen. An empty paragraph yields no line at all, which lets help_text read line[0] without
    // a check.
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        // Such a line goes out whole even when it is longer than `width`, so its author has to
        // mind the length.
        if (!paragraph.empty() && paragraph[0] == ' ') {
            lines.push_back(paragraph);
            continue;
        }
        std::istringstream words(paragraph);
        std::string word;
        std::string line;
        while (words >> word) {
            // The 1 is the blank that would join the word. With a width of 65, a line of 60 takes
            // a word of 4 (60 + 1 + 4 = 65) but not one of 5. A word longer than the width is not
            // split: it gets a line of its own and sticks out.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string option_label(const CliOption& option, const OptionForm& form) {
    // label_line of the manual pages relies on this form: it takes the first blank that no comma
    // precedes as the start of the placeholder, so names are joined by ", " and the value follows
    // after a plain blank.
    std::string label = option.alias.empty() ? option.name : option.alias + ", " + option.name;
    if (!form.value.empty()) label += " " + form.value;
    return label;
}

// The usage lines, shown as written.
HelpSection usage_section(const std::string& text) {
    // The entry has no labels, so the column 2 is not used. The manual page finds this section by
    // the title "Synopsis" and drops the first character of each line of its first entry; every
    // usage line must therefore begin with a blank.
    return {"Usage", "Synopsis", 2, {{{}, text}}};
}

const char* const kExitTitle = "Exit status";

}  // namespace

std::vector<HelpEntry> option_entries(CommandSet commands) {
    std::vector<HelpEntry> entries;
    for (const CliOption& option : cli_option_table()) {
        // `commands` is a set of bits: an option stays when it belongs to at least one of the
        // commands asked for, so kCorrect | kTable gives the options of either.
        if ((option.commands & commands) == 0) continue;
        for (const OptionForm& form : option.forms) {
            // A form without a text shares the one before it: its label joins the last entry. That
            // entry may come from an earlier option, so the order of the table's rows matters.
            // With no entry yet there is nothing to join, and the form starts one with an empty
            // text.
            if (form.text.empty() && !entries.empty()) {
                entries.back().labels.push_back(option_label(option, form));
            } else {
                entries.push_back({{option_label(option, form)}, form.text});
            }
        }
    }
    return entries;
}

std::string help_text(const HelpPage& page) {
    std::string out = page.headline + "\n";
    for (const HelpSection& section : page.sections) {
        out += "\n";
        if (!section.title.empty()) out += section.title + ":\n";
        for (const HelpEntry& entry : section.entries) {
            if (entry.labels.empty()) {
                // Both kinds of line end up two columns in: a wrapped line gets two blanks, a
                // preformatted one brings its own first blank and gets one more. Hence the wrap
                // width of 88 - 2 = 86.
                for (const std::string& line : wrap(entry.text, kPageWidth - 2)) {
                    out += (line[0] == ' ' ? " " : "  ") + line + "\n";
                }
                continue;
            }
            const size_t column = section.text_column;
            // The column must stay below 88: the subtraction is unsigned, and a larger column
            // would wrap round to a huge width and leave the text unbroken.
            const std::vector<std::string> lines = wrap(entry.text, kPageWidth - column);
            bool fits = true;
            // A label needs two blanks in front and at least one behind, hence 3. At column 12
            // "correct" fits (3 + 7 = 10), a label of 10 characters does not (13). One label that
            // is too long decides for the whole entry: all its labels then stand alone, with the
            // text below them.
            for (const std::string& label : entry.labels) fits = fits && 3 + label.size() <= column;
            size_t next = 0;
            for (const std::string& label : entry.labels) {
                out += "  " + label;
                if (fits && next < lines.size()) {
                    // Pads up to the text column: for "correct" at column 12 that is 12 - 2 - 7 =
                    // 3 blanks. `fits` keeps this unsigned difference from wrapping round. With
                    // several labels the text runs down beside them, its second line next to the
                    // second label.
                    out += std::string(column - 2 - label.size(), ' ') + lines[next++];
                }
                out += "\n";
            }
            // Prints what is left: the whole text when a label was too long, otherwise the lines
            // beyond the number of labels.
            for (; next < lines.size(); ++next) {
                out += std::string(column, ' ') + lines[next] + "\n";
            }
        }
    }
    return out;
}

HelpPage cli_help_page() {
    HelpPage page;
    // The manual page takes its one-line description from what follows the first ": " here, so the
    // headline must keep that separator.
    page.headline = "velmora-cli: factor correction of multi-session qPCR data by the ratio method";
    page.sections.push_back(usage_section(
        " velmora-cli correct INPUT... --session COL --value COL [--condition COL]...\n"
        "              [--where 'COL=TEXT']... [--where 'COL<>TEXT']... [--missing CODE]\n"
        "              [--apply-to all|included] [--decimal-separator .|,]\n"
        "              [--sheet NAME] [--range A1:H200]\n"
        "              [--output TABLE.csv | --output FILE.xlsx [--restore-order]\n"
        "               | --output FILE.rdml --experiment NAME [RDML options]]\n"
        "              [--report REPORT.json [--report-ratios]] [--max-sessions N]\n"
        "              [--report-html REPORT.html] [--report-pdf REPORT.pdf] [--plots DIR]\n"
        "              [--threads N] [-q]\n"
        " velmora-cli correct --office PIPE [--open FILE] [--book NAME] [--sheet NAME]\n"
        "              [--range A1:H200]\n"
        "              --session COL --value COL [further options of 'correct']\n"
        "              [--output-office]\n"
        " velmora-cli correct RDML... [--session COL] [--value COL] [--condition COL]...\n"
        "              [further options of 'correct' but --missing, --sheet, --range]\n"
        " velmora-cli correct --analysis FILE.velmora [output options of 'correct']\n"
        " velmora-cli table INPUT... [--missing CODE] [--decimal-separator .|,]\n"
        "              [--sheet NAME] [--range A1:H200] --output TABLE.csv\n"
        " velmora-cli export INPUT... --criteria FILE --variables COL... [--code COL...]\n"
        "              --output FILE.xlsx [--sheet-base NAME]     (see velmora-cli export "
        "--help)\n"
        " velmora-cli --help\n"
        " velmora-cli --version"));
    page.sections.push_back(
        {"Commands",
         "Commands",
         12,
         {{{"correct"},
           "Reads the inputs into one data table, estimates one factor per session from the "
           "cases that sessions share and appends the corrected values of the value column as "
           "the column \"r_\" + its header."},
          {{"table"}, "Writes the data table that the inputs make, without a calculation."},
          {{"export"},
           "Writes the cases that criteria select, with chosen and coded variables, into the "
           "sheets of a new workbook."}}});
    // Each line feed in the text starts a new paragraph at the text column. wrap separates words
    // by blanks only where the joined literals contain them, so a piece that ends without one runs
    // into the next.
    page.sections.push_back(
        {"Inputs",
         "Inputs",
         12,
         {{{"INPUT"},
           "A CSV file: UTF-8 with or without byte order mark; fields separated by comma, "
           "semicolon or tab (detected from the first line, outside quotes); RFC 4180 quoting; "
           "CR LF or LF line ends; empty lines are skipped. The first row holds the column "
           "headers, every further row is one case. Cells are trimmed of blanks; an empty cell "
           "receives the missing-value code. The first file builds the table: \"case\" (the "
           "case number), \"included\" (filled by the calculation), then the file's columns. "
           "Each further file must have the same headers (trimmed, letter case ignored) and is "
           "appended: the column \"RunFC\" is inserted in front of the variables and numbers "
           "the files (1, 2, ...), and the case numbers run on. A header \"RunFC\" in a file "
           "and an empty header are refused.\n"
           "A workbook file (.xlsx or .ods; another name that is not .csv but holds a zip "
           "archive is read as a workbook too): the block of --range, or else the used range "
           "of the sheet (the smallest rectangle holding every value), of --sheet or else of "
           "the first sheet. The block's first row holds the headers; it is taken into the "
           "table as a CSV file is. Cell values become texts: numbers in general form (up to "
           "15 significant digits, the decimal separator of --decimal-separator, no grouping), "
           "dates (cells with a date format) as yyyy-mm-dd, truth values as TRUE and FALSE, "
           "error values as their text (#DIV/0!), formulas as their stored result, texts "
           "unchanged. A workbook may fill as many cells as a quarter of this machine's memory "
           "holds (about 100 bytes a cell, at least 10,000,000 cells); a larger one is "
           "refused.\n"
           "CSV and workbook inputs may be mixed; each file is one data set. \"-\" reads a "
           "CSV text from standard input.\n"
           "An RDML file (.rdml, letter case ignored): an RDML 1.2 archive, read as the "
           "window's RDML import reads it. Its entry \"rdml_data.xml\" (else its single or "
           "first XML entry) holds the document; every reaction of the first run of the first "
           "experiment is one case. The first file builds the table: \"case\", \"included\", "
           "\"name\" (reaction id, sample and target), \"ampliconID\", \"tissueID\" (the "
           "number of the sample's combination of annotation values, the same over all "
           "files), one column per annotation property of the first sample, \"Nq threshold\", "
           "\"Mean PCR E\" (the target's efficiency in this file), \"Cq\" and \"N0\" (Nq / "
           "E^Cq; -999 when Cq is not above 0). Each further file must have the same "
           "annotation properties and is appended: the column \"Run\" is inserted in front of "
           "\"name\" and numbers the files (1, 2, ...). The target efficiencies of all files "
           "are pooled per target into the amplicon table (see \"amplicons\" of --report). "
           "The file's own decimal separator (found in its Cq values) is read; the table's "
           "numbers are written with the one of --decimal-separator. Versions 1.0 and 1.1 and "
           "every other version than 1.2 are refused. RDML inputs cannot be mixed with CSV or "
           "workbook inputs, and their missing-value code is -999. With RDML inputs 'correct' "
           "takes \"Run\" as session column and \"N0\" as value column unless told otherwise, "
           "and after the correction also appends \"Overall_Eff\" (the target's pooled "
           "efficiency MeanEff) and \"CqCorr\" (the cycles in which the corrected r_N0 grows "
           "to 1 at that efficiency; -1 for a reaction without N0, without r_N0 or without an "
           "efficiency above 1, which a warning counts). A single RDML file of several runs "
           "has the column \"Run\" and is corrected by its runs; one of a single run has "
           "none: name its session column with --session (an annotation column that names "
           "the plate, for instance)."}}});
    // Held in a variable because two paragraphs without labels follow the generated entries; these
    // run from column 2 over the full width instead of starting at column 23.
    HelpSection options{"Options", "Options", 23, option_entries(kCorrect | kTable)};
    options.entries.push_back({{}, "Options also take their value as --option=VALUE."});
    options.entries.push_back(
        {{},
         "Refused before any input is read: a value column that is the session column, a "
         "condition that is the session or the value column, an empty --missing code, an input "
         "that is no regular file (a folder, a device such as /dev/zero, a pipe), and an "
         "--output or --report that names an input file or the other output (the same file "
         "under any name). CSV and JSON outputs are written under a temporary name beside the "
         "target and then renamed, so a failed write leaves an existing file as it was."});
    page.sections.push_back(std::move(options));
    // With column 5 a label may be at most 2 characters long to keep its text beside it.
    page.sections.push_back(
        {kExitTitle,
         kExitTitle,
         5,
         {{{"0"},
           "the correction was applied (warnings such as ignored zero values or empty sessions "
           "go to standard error and the report), or 'table' wrote the table;"},
          {{"1"},
           "the calculation stopped or failed (negative values, substitution failed, a value "
           "that is not a number): the message goes to standard error and the report has "
           "status \"failed\";"},
          {{"2"},
           "usage and input errors (unknown option or column, unreadable or malformed file, a "
           "missing sheet, an empty sheet, a block of a single row, a file whose columns "
           "differ from the first one's, a value column that is not numeric, an RDML file that "
           "cannot be imported, RDML mixed with other inputs, an output that cannot be "
           "written, an RDML output whose preparation or checks fail, a module that an option "
           "needs and that is missing), with a one-line message."}}});
    return page;
}

HelpPage export_help_page() {
    HelpPage page;
    page.headline = "velmora-cli export: the case export of \"export options\"";
    page.sections.push_back(
        usage_section(" velmora-cli export INPUT... --criteria FILE --variables COL... [--code "
                      "COL...]\n"
                      "              --output FILE.xlsx [--sheet-base NAME] [--missing CODE]"));
    // Without a title the section is set off by a blank line alone. It mixes both kinds of entry,
    // printed in this order: a paragraph leads in, the sheet names are labels, and a last
    // paragraph closes. VELMORA_VERSION is joined to the literals around it, so it has to be a
    // string literal itself.
    page.sections.push_back(
        {"",
         "Export",
         14,
         {{{},
           "Reads the inputs into one data table as 'table' does (CSV, .xlsx/.ods or RDML "
           "files; see velmora-cli --help; numbers use the decimal separator of "
           "--decimal-separator, by default the point), codes the --code "
           "columns, marks the cases that the criteria select and writes three sheets into a "
           "new workbook:"},
          {{"NAME_info"},
           "\"FACTOR CORRECTION\", \"version: " VELMORA_VERSION
           "\" (F1), \"data set corrected on\" and today's date as yyyy-mm-dd (F2, date format "
           "\"d mmmm yyyy\"), \"correction factors\" with the factor table, \"correction "
           "history\" with the history table, \"selected data\" with the criteria table, one "
           "empty row"},
          {{"NAME_data"}, "the headers of the export columns, then one row per marked case"},
          {{"NAME_code"},
           "(with --code only) per coded column its texts and their codes, side by side, with "
           "an empty pair of columns at the right; the last sheet written has the text format "
           "\"@\", the others General, but the factors on NAME_info \"0.000\""},
          {{}, "Nothing is written when an input, the criteria or an option cannot be used."}}});
    page.sections.push_back({"Options", "Options of export", 23, option_entries(kExport)});
    // The text itself begins with "Exit status:", which stands in for the empty title. In the
    // manual page this section follows those of the main page, where its own manual title tells
    // the two exit lists apart.
    page.sections.push_back(
        {"",
         "Exit status of export",
         2,
         {{{},
           "Exit status: 0 written; 1 the marking refused the criteria; 2 usage, input or "
           "criteria errors and outputs that cannot be written."}}});
    return page;
}

std::string cli_help_text() {
    return help_text(cli_help_page());
}

std::string export_help_text() {
    return help_text(export_help_page());
}

}  // namespace velmora
