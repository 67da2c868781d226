/*
 * Reads RDML files one after another into one model and turns each kind of refusal into an
 * RdmlInputError that names the file. A path is first tested for plain readability, then imported;
 * the outcome is checked before its summary, curves and experiment ids are used. The run count
 * carried from file to file decides whether an import starts the tables or appends to them.
 */
#include "cli/rdml_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "messages/rdml_import_messages.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_file_import.h"
#include "spreadsheet/file_extension.h"

namespace velmora {
namespace {

// The messages of a refused import as one line: each message's lines joined by ": ",
// the messages as sentences.
std::string one_line(const std::vector<RdmlImportMessage>& messages) {
    // The messages "A\nb" and "C" become "A: b. C"; a message that already ends in a point gets no
    // second one.
    std::string line;
    for (const RdmlImportMessage& message : messages) {
        if (!line.empty()) {
            if (line.back() != '.') line += '.';
            line += ' ';
        }
        std::string text = message.text;
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
            text.replace(at, 1, ": ");
        }
        line += text;
    }
    return line;
}

// Refuses a file that cannot be opened for reading, before the archive is tried: the
// archive's own failure would not say why.
void check_readable(const std::string& path) {
    // Tested before opening, because on some platforms a directory opens as a stream without an
    // error.
    if (std::filesystem::is_directory(path)) {
        throw RdmlInputError("cannot read '" + path + "': it is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    // errno is read straight after the failed open, before another call can change it.
    if (!in) throw RdmlInputError("cannot read '" + path + "': " + std::strerror(errno));
}

}  // namespace

bool is_rdml_input(const std::string& path) {
    return lower_extension(path) == ".rdml";
}

std::vector<std::string> read_rdml_inputs(const std::vector<std::string>& paths,
                                          CorrectionModel& model, char table_separator,
                                          const RdmlInputChoices& choices, std::ostream* notes,
                                          RdmlCurveRecord* curves) {
    std::vector<std::string> experiments;
    // Lives outside the loop so that every import is handed the same list, which lets later files
    // be held against the first.
    std::vector<std::string> annotations;
    int runcounter = 0;
    for (const std::string& path : paths) {
        check_readable(path);
        RdmlImportOutcome outcome;
        try {
            RdmlImportHooks hooks;
            hooks.curves = choices.curves;
            hooks.efficiency = [&choices] { return choices.efficiency; };
            // Curves are kept only when the caller also passed a record to receive them.
            hooks.keep_curves = choices.keep_curves && curves != nullptr;
            outcome = import_rdml_file(path, runcounter == 0, runcounter, table_separator, model,
                                       annotations, hooks);
        } catch (const RdmlError& error) {
            throw RdmlInputError(path + ": " + error.what());
        }
        // An import can fail in two ways, by throwing RdmlError or by an outcome that is not ok;
        // both end the loop, and later files are not read.
        if (!outcome.ok()) {
            throw RdmlInputError(path + ": " + one_line(rdml_import_messages(outcome)));
        }
        if (notes) {
            const std::string summary = rdml_import_summary(outcome);
            // The summary is wrapped as a single message so that one_line joins its lines too,
            // which keeps the note to one line per file.
            if (!summary.empty()) *notes << path << ": " << one_line({{{}, {}, summary}}) << '\n';
        }
        if (curves) curves->add(outcome);
        experiments.insert(experiments.end(), outcome.experimentids.begin(),
                           outcome.experimentids.end());
        // Advanced only after a successful import: files with 2 and 3 runs are imported with the
        // counter at 0 and 2, and it ends at 5.
        runcounter += outcome.runs;
    }
    return experiments;
}

}  // namespace velmora
