/*
 * Takes one RDML file from disk to the data tables through a fixed chain: extraction, text scans,
 * parsing and reading, completion of absent values, annotation check, import. A step that refuses
 * the file ends the chain by returning the outcome with its status and detail, so the fields
 * filled up to then still describe the file. The values read live in one RdmlFileData, which the
 * completion changes in place before the import copies it into the model. Curves kept on the way
 * leave through the outcome, from which RdmlCurveRecord gathers them over several files.
 */
#include "rdml/rdml_file_import.h"

#include <filesystem>

#include "engine/number_text.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"

namespace velmora {

// Call it once per outcome: the curves are moved out and the list is cleared, but the completion
// stays in the outcome, so a second call would add its counts again.
void RdmlCurveRecord::add(RdmlImportOutcome& outcome) {
    add_completion(totals, outcome.completion);
    for (AnalysedCurves& group : outcome.curves) curves.push_back(std::move(group));
    outcome.curves.clear();
}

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

    // The document is inflated into memory once: the scans read it there, and the parse
    // then takes it over and works in place, so the import holds one copy of it.
    std::string text;
    outcome.extract = extract_rdml_document(path, hooks.choose, text);
    if (!outcome.extract.ok()) {
        return refuse(RdmlImportStatus::not_extracted, outcome.extract.detail);
    }
    // Both scans must come before parse_owned, which takes the text away from this variable.
    outcome.separator = input_separator_of_text(text);
    if (const std::optional<std::string> refusal = version_refusal(rdml_version_of_text(text))) {
        return refuse(RdmlImportStatus::version_refused, *refusal);
    }

    RdmlFileData data;
    try {
        // Lives until the try block ends, so an early return or an exception also restores the
        // former separator.
        const ScopedDecimalSeparator separator(outcome.separator);
        const RdmlDocument document = RdmlDocument::parse_owned(std::move(text));
        if (const std::optional<std::string> refusal = root_version_refusal(document)) {
            return refuse(RdmlImportStatus::version_refused, *refusal);
        }
        TRDML12 reader;
        if (hooks.progress) {
            reader.on_progress = [&hooks, &reader] { hooks.progress(&reader); };
            hooks.progress(&reader);
        }
        reader.read_curves = hooks.curves == CurveChoice::always;
        reader.readRDMLlengths(document);
        data = reader.read_document(document, outcome.separator);
        // Most files carry every value; the curves, most of a large file, are read only
        // when an analysis needs them.
        if (!reader.read_curves && needs_curves(data, hooks.curves)) {
            reader.read_curves = true;
            // The second pass replaces the whole result of the first, so nothing is counted twice.
            data = reader.read_document(document, outcome.separator);
        }
        // Thrown rather than returned, so that the catch below reports it as reading_failed like a
        // failure of the reader.
        if (data.reactioncount == 0) {
            throw RdmlError("The file holds no reactions (" + std::to_string(data.runs.size()) +
                            " runs)");
        }
    } catch (const RdmlError& error) {
        return refuse(RdmlImportStatus::reading_failed, error.what());
    }
    data.source = std::filesystem::path(path).filename().string();
    outcome.experimentid = data.experimentid;
    outcome.dyeid = data.dyeid;
    outcome.experimentids = experiment_ids(data);
    outcome.version = data.version;
    outcome.runs = static_cast<int>(data.runs.size());
    outcome.reactions = data.reactioncount;
    outcome.targets = static_cast<int>(data.targetids.size());
    outcome.annotations_made = data.annotations_made;
    outcome.sample_types = data.annotations_made && data.annotationcount > 1;
    CurveKeeping keep;
    if (hooks.keep_curves) {
        keep.curves = &outcome.curves;
        // As the data table names the runs: "Run" stands for a file of several runs and
        // for every file added, "Run ID" for a file of several runs.
        const bool run_column = !first || data.runs.size() > 1;
        // run_column is copied because the closure outlives this block. With runcounter 2, the one
        // run of an added file is named "run 3"; a file of several runs adds its source,
        // experiment and run id in brackets.
        keep.run_name = [&data, run_column, runcounter](int run) {
            if (!run_column) return std::string();
            std::string name = "run " + std::to_string(runcounter + run + 1);
            if (data.runs.size() > 1 && static_cast<size_t>(run) < data.runs.size()) {
                const RdmlRun& named = data.runs[static_cast<size_t>(run)];
                name += " (" + data.source + ": " + named.experimentid + "/" + named.runid + ")";
            }
            return name;
        };
    }
    // The annotation check comes after this step, so an outcome refused as annotations_differ
    // still carries the completion and the kept curves.
    outcome.completion = complete_rdml_values(data, hooks.curves, hooks.efficiency, keep);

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
