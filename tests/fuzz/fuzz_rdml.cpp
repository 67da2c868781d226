// libFuzzer entry: arbitrary bytes go through the version and separator scans, the XML
// parse, the RDML 1.2 reader and the import of what it read into the tables of a fresh
// model as an XML document, and through the whole import road of an .rdml file (archive
// extraction included). Any crash, leak or hang is a fault, and so is a refused import
// that changed the tables.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/correction_model.h"
#include "engine/data_table.h"
#include "rdml/rdml12_reader.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_file_import.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"
#include "rdml/temp_xml_file.h"

namespace {

// Imports the values read as the first file into a fresh model: one data row per
// reaction, the annotation columns and nine more.
void import_data(const velmora::RdmlFileData& data, char separator) {
    velmora::CorrectionModel model;
    std::vector<std::string> annotations;
    velmora::import_rdml_data(data, true, 0, separator, model, annotations);
    if (model.data_table.data_rows() != data.reactioncount) __builtin_trap();
    if (model.data_table.col_count() != static_cast<int>(data.annotationcount) + 9)
        __builtin_trap();
}

// Scans, parses, reads and imports one document text; failures of the file are expected.
void read_document(std::string_view text) {
    const std::string version = velmora::rdml_version_of_text(text);
    const char separator = velmora::input_separator_of_text(text);
    try {
        const velmora::RdmlDocument document = velmora::RdmlDocument::parse(text);
        velmora::TRDML12 form;
        const velmora::RdmlFileData data = form.read_document(document, separator);
        if (data.reactnames.size() != static_cast<size_t>(data.reactioncount) + 1) __builtin_trap();
        if (version.size() > 3 && version != "not found") __builtin_trap();
        import_data(data, separator);
    } catch (const velmora::RdmlError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    read_document(input);

    const velmora::TempXmlFile archive;
    {
        std::ofstream out(archive.path(), std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    velmora::RdmlImportHooks hooks;
    hooks.choose = [](const std::vector<std::string>&) { return std::optional<size_t>(0); };
    velmora::CorrectionModel model;
    std::vector<std::string> annotations;
    const velmora::RdmlImportOutcome outcome =
        velmora::import_rdml_file(archive.path(), true, 0, '.', model, annotations, hooks);
    if (!outcome.ok() && (model.data_table.col_count() != 2 || !annotations.empty())) {
        __builtin_trap();
    }
    return 0;
}
