#include "cli/rdml_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/recording_ui.h"
#include "engine/number_text.h"
#include "rdml/rdml12_reader.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"
#include "rdml/temp_xml_file.h"
#include "spreadsheet/file_extension.h"

namespace velmora {
namespace {

// The messages an import showed, as one line: each message's lines joined by ": ", the
// messages as sentences.
std::string one_line(const std::vector<ShownMessage>& messages) {
    std::string line;
    for (const ShownMessage& message : messages) {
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
    if (std::filesystem::is_directory(path)) {
        throw RdmlInputError("cannot read '" + path + "': it is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RdmlInputError("cannot read '" + path + "': " + std::strerror(errno));
}

}  // namespace

bool is_rdml_input(const std::string& path) {
    return lower_extension(path) == ".rdml";
}

std::vector<std::string> read_rdml_inputs(const std::vector<std::string>& paths,
                                          CorrectionModel& model, char table_separator) {
    std::vector<std::string> experiments;
    std::vector<std::string> annotations;
    int runcounter = 0;
    for (const std::string& path : paths) {
        // The messages of the import are collected, not printed: a refused file ends the
        // run with one line.
        std::ostringstream shown;
        RecordingUserInterface ui(shown);
        const auto refuse = [&](const std::string& message) {
            ui.record("", message);
            throw RdmlInputError(path + ": " + one_line(ui.messages()));
        };
        check_readable(path);

        std::optional<TempXmlFile> temp;
        try {
            temp.emplace();
        } catch (const RdmlError& error) {
            refuse(error.what());
        }
        const TempXmlFile& xml = *temp;
        if (!ExtractXMLFromRdml(path, xml.path(), ui, {})) refuse(kUnzipFailedMessage);
        std::string version;
        char file_separator = '.';
        try {
            version = GetRDMLversion(xml.path());
            file_separator = GetInputSeparator(xml.path());
        } catch (const RdmlError& error) {
            refuse(import_failure_text(error.what()));
        }
        if (const auto refusal = version_refusal(version)) refuse(*refusal);

        RdmlFileData data;
        try {
            const ScopedDecimalSeparator separator(file_separator);
            TRDML12 reader;
            reader.readRDMLlengths(xml.path());
            data = reader.readRDMLdata(xml.path(), file_separator);
        } catch (const RdmlError& error) {
            refuse(import_failure_text(error.what()));
        }

        const bool first = runcounter == 0;
        if (!first && !annotation_structure_matches(data, annotations)) {
            refuse(kAnnotationStructureMessage);
        }
        try {
            import_rdml_data(data, first, runcounter, table_separator, model, annotations);
        } catch (const RdmlError& error) {
            refuse(import_failure_text(error.what()));
        }
        experiments.push_back(data.experimentid);
        ++runcounter;
    }
    model.datafromrdml = true;
    model.datafromexcel = false;
    return experiments;
}

}  // namespace velmora
