#include "rdml/rdml_file_import.h"

#include "engine/number_text.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"
#include "rdml/temp_xml_file.h"

namespace velmora {

RdmlImportOutcome import_rdml_file(const std::string& path, bool first, int runcounter,
                                   char table_separator, CorrectionModel& model,
                                   std::vector<std::string>& annotations,
                                   const RdmlImportHooks& hooks) {
    RdmlImportOutcome outcome;
    const auto refuse = [&outcome](RdmlImportStatus status, std::string detail) {
        outcome.status = status;
        outcome.detail = std::move(detail);
        return outcome;
    };

    const TempXmlFile xml;
    outcome.extract = ExtractXMLFromRdml(path, xml.path(), hooks.choose);
    if (!outcome.extract.ok()) {
        return refuse(RdmlImportStatus::not_extracted, outcome.extract.detail);
    }
    std::string version;
    try {
        version = GetRDMLversion(xml.path());
        outcome.separator = GetInputSeparator(xml.path());
    } catch (const RdmlError& error) {
        return refuse(RdmlImportStatus::unreadable, error.what());
    }
    if (const std::optional<std::string> refusal = version_refusal(version)) {
        return refuse(RdmlImportStatus::version_refused, *refusal);
    }

    RdmlFileData data;
    try {
        const ScopedDecimalSeparator separator(outcome.separator);
        TRDML12 reader;
        if (hooks.progress) {
            reader.on_progress = [&hooks, &reader] { hooks.progress(&reader); };
            hooks.progress(&reader);
        }
        reader.readRDMLlengths(xml.path());
        data = reader.readRDMLdata(xml.path(), outcome.separator);
    } catch (const RdmlError& error) {
        return refuse(RdmlImportStatus::reading_failed, error.what());
    }
    outcome.experimentid = data.experimentid;
    outcome.dyeid = data.dyeid;

    if (!first && !annotation_structure_matches(data, annotations)) {
        return refuse(RdmlImportStatus::annotations_differ, kAnnotationStructureMessage);
    }
    try {
        import_rdml_data(data, first, runcounter, table_separator, model, annotations);
    } catch (const RdmlError& error) {
        return refuse(RdmlImportStatus::import_failed, error.what());
    }
    return outcome;
}

}  // namespace velmora
