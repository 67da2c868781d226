#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "rdml/rdml12_reader.h"

namespace velmora {

// Messages of an RDML import.
inline constexpr const char* kUnzipFailedMessage =
    "Unzipping RDML file failed. Maybe unzipping, rezipping and renaming from .zip to .rdml "
    "will help.";
inline constexpr const char* kVersion10Message =
    "Velmora requires RDML version 1.2 formatted data. Your data are version 1.0. Use RDML "
    "Tarnwick to convert of reanalyse with latest version of Amplovex.";
inline constexpr const char* kVersion11Message =
    "Velmora requires RDML version 1.2 formatted data. Your data are version 1.1. Use RDML "
    "Tarnwick to convert of reanalyse with latest version of Amplovex.";
inline constexpr const char* kAnnotationStructureMessage =
    "Sample annotation structure should be the same in RDML files. File not imported.";
inline constexpr const char* kImportFailedMessage = "Import RDML data failed";

// The warning that refuses a document whose version scan gave `version`; nothing for
// "1.2", the one version we read. Texts other than "1.0", "1.1" and "1.2" (also "not
// found") are refused too, since such a document cannot be read as RDML 1.2.
std::optional<std::string> version_refusal(const std::string& version);

// The warning that refuses a parsed document whose root element's own version attribute
// is not exactly "1.2": the text scan reads only three characters ("1.20", "1.2.1" and
// "1.2x" pass it) and can be misled by a comment before the root.
std::optional<std::string> root_version_refusal(const RdmlDocument& document);

// The information message of a reading failure: "Import RDML data failed" and, on a
// second line, what was missing or malformed.
std::string import_failure_text(const std::string& detail);

// Whether every property of the file's first sample is one of `annotations` (the
// annotation list of the table being added to; case ignored).
bool annotation_structure_matches(const RdmlFileData& data,
                                  const std::vector<std::string>& annotations);

// Puts one file's values into the model's tables. `first`: the file starts a new data
// table; otherwise its reactions are appended and numbered in the column "Run", which is
// inserted at column 2 when `runcounter` (the data sets read so far) is 1. Builds the
// file's sample table (annotation values by property), adds the file's new targets to
// `AmpliconsSG`, writes one row per reaction ("name", "ampliconID", "tissueID", the
// annotation columns, "Nq threshold", "Mean PCR E", "Cq" and "N0" = quantFluor /
// efficiency^cq when cq > 0, else "-999"), numbers the unique tissues of `annotations`
// into "tissueID" and `UniqueTissuesSG`, and pools the target efficiencies over all
// files into SumEff, SumRes2, N, MeanEff and SEM. For the first file `annotations`
// becomes the first sample's property names. A reaction whose target is not declared in
// the file keeps "Mean PCR E" empty and "-999" in "N0"; one whose sample is not declared
// keeps its annotation cells empty. Numbers are written with `separator`.
// Throws RdmlError when the data table has lost the columns of an RDML import; the
// tables and `annotations` change only when the whole import succeeds.
void import_rdml_data(const RdmlFileData& data, bool first, int runcounter, char separator,
                      CorrectionModel& model, std::vector<std::string>& annotations);

}  // namespace velmora
