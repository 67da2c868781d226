// The manual pages, written in the man macros from the help pages.
#include <cctype>
#include <cstdio>
#include <sstream>

#include "cli/help_pages.h"
#include "version.h"

namespace velmora {
namespace {

// A text as roff shows it literally: backslashes and minus signs escaped, a character
// beyond ASCII (UTF-8) as its \[uXXXX], which roff reads whatever the page's encoding, and
// a line that would begin with a control character guarded.
std::string roff(const std::string& text) {
    // Takes one line of plain text: the guard at the end looks at the very first character only,
    // and text that is already escaped would be escaped again.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c >= 0xc0) {
            const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
            // The lead byte of a sequence of 2, 3 or 4 bytes keeps its low 5, 4 or 3 bits. For the
            // bytes E2 80 A6, 0xE2 & 0x0F is 2; each further byte adds 6 bits, giving 0x2026 and
            // so \[u2026]. The test of `i` ends the sequence early if the text is cut off inside
            // it.
            unsigned code = c & (0x7fu >> length);
            for (int k = 1; k < length && i + 1 < text.size(); ++k)
                code = code << 6 | (static_cast<unsigned char>(text[++i]) & 0x3fu);
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\[u%04X]", code);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // The escape \& prints nothing; it only moves the dot or quote out of the first place, where
    // roff would read the line as a request and not show it.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string upper(std::string text) {
    // The detour over unsigned char is needed: std::toupper is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A label in bold, its placeholder in italics: what follows the first blank that does not
// follow a comma ("-h, --help" is two names).
std::string label_line(const std::string& label) {
    // For "-o, --output FILE" the blank at index 3 follows a comma and is passed over; the one at
    // 12 divides the bold names from the placeholder FILE. A label such as "correct" has no such
    // blank and is bold throughout.
    size_t blank = label.find(' ');
    while (blank != std::string::npos && blank > 0 && label[blank - 1] == ',') {
        blank = label.find(' ', blank + 1);
    }
    if (blank == std::string::npos) return "\\fB" + roff(label) + "\\fR";
    return "\\fB" + roff(label.substr(0, blank)) + "\\fR \\fI" + roff(label.substr(blank + 1)) +
           "\\fR";
}

// A text's paragraphs, filled by roff; lines that begin with a blank unfilled, as written.
std::string text_body(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    bool verbatim = false;
    bool first = true;
    while (std::getline(lines, line)) {
        const bool example = !line.empty() && line[0] == ' ';
        // A change of mode already breaks the line, so .br is needed only between two filled
        // paragraphs; without it roff would run them together.
        if (example != verbatim) {
            out += example ? ".nf\n" : ".fi\n";
            verbatim = example;
        } else if (!example && !first) {
            out += ".br\n";
        }
        // The leading blank was only the mark of a line to keep, so it is dropped. Escaping line
        // by line lets roff() guard the start of each one.
        out += roff(example ? line.substr(1) : line) + "\n";
        first = false;
    }
    // Without this, a text that ends in a preformatted line would leave filling off for whatever
    // follows on the page.
    if (verbatim) out += ".fi\n";
    return out;
}

std::string section_body(const HelpSection& section) {
    std::string out;
    for (const HelpEntry& entry : section.entries) {
        if (entry.labels.empty()) {
            out += ".PP\n" + text_body(entry.text);
            continue;
        }
        // The macro takes the next line as its tag, and .TQ adds a further tag to the same text,
        // so a label must not hold a line feed. text_column plays no part here: the macros set the
        // indentation.
        out += ".TP\n" + label_line(entry.labels[0]) + "\n";
        for (size_t i = 1; i < entry.labels.size(); ++i) {
            out += ".TQ\n" + label_line(entry.labels[i]) + "\n";
        }
        out += text_body(entry.text);
    }
    return out;
}

std::string title_line(const std::string& name) {
    return ".TH " + upper(name) + " 1 \"\" \"Velmora " VELMORA_VERSION "\" \"User Commands\"\n";
}

}  // namespace

std::string cli_manual_page(const std::string& examples) {
    const HelpPage main = cli_help_page();
    const HelpPage exporting = export_help_page();
    std::string out = title_line("velmora-cli");
    // A name, an escaped minus and a short description are the form that whatis and apropos index.
    // The + 2 steps over ": "; the headline must contain it, since npos + 2 wraps round to 1 and
    // would cut off just the first letter.
    out += ".SH NAME\nvelmora\\-cli \\- " +
           roff(main.headline.substr(main.headline.find(": ") + 2)) + "\n";
    for (const HelpSection& section : main.sections) {
        out += ".SH " + upper(section.manual_title) + "\n";
        if (section.manual_title == "Synopsis") {
            out += ".nf\n";
            // Each line loses its leading blank through substr(1), which throws on an empty line,
            // so the usage text must not contain one.
            std::istringstream lines(section.entries.front().text);
            std::string line;
            while (std::getline(lines, line)) out += roff(line.substr(1)) + "\n";
            out += ".fi\n";
            continue;
        }
        out += section_body(section);
    }
    for (const HelpSection& section : exporting.sections) {
        // The synopsis of the main page already lists the usage of 'export'.
        if (section.manual_title == "Synopsis") continue;
        out += ".SH " + upper(section.manual_title) + "\n" + section_body(section);
    }
    // From here on the literals are roff themselves and do not pass through roff(): a minus to be
    // typed is written as \- by hand, and of the text below only `examples` is escaped.
    out +=
        ".SH FILES\n"
        ".TP\n\\fIlib/velmora/velmora_pictures.so\\fR\n"
        "The pictures and the HTML report (Qt), loaded for \\fB\\-\\-plots\\fR and "
        "\\fB\\-\\-report\\-html\\fR only.\n"
        ".TP\n\\fIlib/velmora/velmora_office.so\\fR\n"
        "The link to a running LibreOffice Calc (UNO), loaded for \\fB\\-\\-office\\fR only.\n"
        ".PP\nBoth are looked for in the library folder beside the program's folder, then "
        "in the program's own folder.\n";
    // The shell variable keeps the commands short; \e prints the backslash that continues a
    // command on the next line.
    out +=
        ".SH EXAMPLES\n"
        "Three example plates and a criteria file are installed in \\fI" +
        roff(examples) +
        "\\fR; the outputs go to the current folder.\n"
        ".PP\n.nf\n"
        "ex=" +
        roff(examples) +
        "/data\n"
        "velmora\\-cli correct $ex/plate1.csv $ex/plate2.csv $ex/plate3.csv \\e\n"
        "    \\-\\-session RunFC \\-\\-condition sample \\-\\-condition target \\e\n"
        "    \\-\\-value N0 \\-\\-output corrected.csv \\-\\-report report.json \\e\n"
        "    \\-\\-report\\-html report.html \\-\\-plots pictures\n"
        "velmora\\-cli export $ex/plate1.csv $ex/plate2.csv \\e\n"
        "    \\-\\-criteria $ex/export_criteria.txt \\e\n"
        "    \\-\\-variables RunFC sample target Cq \\-\\-code sample \\e\n"
        "    \\-\\-output export.xlsx \\-\\-sheet\\-base FC_demo\n"
        ".fi\n";
    out += ".SH \"SEE ALSO\"\n.BR velmora (1)\n";
    return out;
}

std::string window_manual_page() {
    // Nothing here comes from the help pages, so a change to the window's options has to be
    // entered by hand, already escaped. A macro must begin its own line, which is why sentences
    // are broken around .B velmora.
    return title_line("velmora") +
           ".SH NAME\nvelmora \\- between-run correction of multi-plate qPCR data (window)\n"
           ".SH SYNOPSIS\n.B velmora\n.RB [ x ]\n.RI [ FILE ...]\n"
           ".SH DESCRIPTION\n"
           "Every qPCR plate (run, session) multiplies all of its observations by a factor of "
           "its own.\n.B velmora\nreads data sets from workbooks, CSV files, RDML files or a "
           "running LibreOffice Calc, estimates one factor per session from the conditions "
           "that sessions share (between-session ratios, missing ratios substituted through "
           "third sessions, a geometric mean per session) and divides it out. The corrected "
           "data go back to workbooks, to the office or to RDML; the page \"Pictures\" shows "
           "the factors, the data before and after and the ratios, and \"File > Save "
           "report...\" writes an HTML report.\n"
           ".SH OPTIONS\n.TP\n.B x\nShows the page \"export options\", which writes the cases "
           "that criteria select into sheets of the active workbook.\n"
           ".TP\n.I FILE\nOpened at start, as a file manager passes it: an RDML file (.rdml) is "
           "read as \"Read Data from RDML\" reads it, a workbook or CSV file (.xlsx, .ods, "
           ".csv) is opened into the window \"Workbooks\", and an analysis saved by \"File > "
           "Save analysis\\[u2026]\" (.velmora) is opened: its inputs are read again, those "
           "that changed or are missing are named, its choices are made and it is calculated "
           "(as \\fBvelmora\\-cli correct \\-\\-analysis\\fR does).\n"
           ".PP\nThe window also takes the options of every Qt program, such as "
           "\\fB\\-platform\\fR.\n"
           ".SH FILES\n.TP\n\\fI~/.config/Orvik Research/Velmora.conf\\fR\n"
           "The settings (the spreadsheet chosen, the office address).\n"
           ".SH \"SEE ALSO\"\n.BR velmora\\-cli (1)\n";
}

}  // namespace velmora
