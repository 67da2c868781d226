#include "messages/rdml_import_messages.h"

#include "engine/number_text.h"
#include "rdml/rdml_import.h"

namespace velmora {
namespace {

constexpr const char* kWarningTitle = "Warning";
constexpr const char* kInformationTitle = "Information";

// "1 run", "2 runs".
std::string counted(int count, const char* one, const char* several) {
    return std::to_string(count) + " " + (count == 1 ? one : several);
}

}  // namespace

std::string rdml_import_summary(const RdmlImportOutcome& outcome) {
    if (!outcome.ok()) return {};
    const RdmlCompletion& done = outcome.completion;
    const bool plain = outcome.version == "1.2" && outcome.runs == 1 && !outcome.annotations_made &&
                       done.analysed_targets == 0 && done.assumed_efficiency == 0 &&
                       done.assumed_threshold == 0;
    if (plain) return {};
    std::string text = "Read RDML " + outcome.version + ": " +
                       counted(outcome.runs, "run", "runs") + ", " +
                       counted(outcome.reactions, "reaction", "reactions") + ", " +
                       counted(outcome.targets, "target", "targets") + ".";
    if (done.analysed_targets > 0) {
        text += "\nAmplification curves analysed for " +
                counted(done.analysed_targets, "target in a run", "targets in runs") + " (" +
                counted(done.analysed_reactions, "reaction", "reactions") +
                "): efficiency, threshold and Cq from the curves.";
        if (done.no_amplification > 0) {
            text += " " + counted(done.no_amplification, "reaction", "reactions") +
                    " without amplification get N0 -999.";
        }
        if (done.below_threshold > 0) {
            text += " " + counted(done.below_threshold, "reaction", "reactions") +
                    " not reaching the threshold get N0 -999.";
        }
        if (done.without_curve > 0) {
            text += " " + counted(done.without_curve, "reaction", "reactions") +
                    " without a curve among them get N0 -999.";
        }
    }
    if (done.assumed_efficiency > 0) {
        text += "\n" + counted(done.assumed_efficiency, "target in a run", "targets in runs") +
                " without efficiency or curves: read with the efficiency " +
                float_to_text(done.efficiency, '.') + ".";
    }
    if (done.assumed_threshold > 0) {
        text += "\n" + counted(done.assumed_threshold, "reaction", "reactions") +
                " without a threshold (quantFluor): read with the threshold 1.";
    }
    if (outcome.annotations_made) {
        text += outcome.sample_types
                    ? "\nThe samples carry no annotations: their ids are the annotation "
                      "\"sample\", their types the annotation \"sample type\"."
                    : "\nThe samples carry no annotations: their ids are the annotation "
                      "\"sample\".";
    }
    return text;
}

std::vector<RdmlImportMessage> rdml_import_messages(const RdmlImportOutcome& outcome) {
    const auto information = [](const std::string& text, bool under_busy, bool over_progress) {
        return RdmlImportMessage{MessageKind::information, kInformationTitle, text, under_busy,
                                 over_progress};
    };
    const auto warning = [](const std::string& text, bool under_busy) {
        return RdmlImportMessage{MessageKind::warning, kWarningTitle, text, under_busy, false};
    };
    switch (outcome.status) {
        case RdmlImportStatus::imported:
            return {};
        case RdmlImportStatus::not_extracted: {
            // One message: why the document could not be taken from the file, then what
            // may help.
            std::string reason = outcome.extract.status == ExtractStatus::not_chosen
                                     ? std::string()
                                     : outcome.extract.detail;
            if (!reason.empty()) {
                if (reason[0] >= 'a' && reason[0] <= 'z') reason[0] = char(reason[0] - 'a' + 'A');
                if (reason.back() != '.') reason += '.';
                reason += ' ';
            }
            return {warning(reason + kUnzipFailedMessage, false)};
        }
        case RdmlImportStatus::import_failed:
            return {information(import_failure_text(outcome.detail), false, false)};
        case RdmlImportStatus::version_refused:
            return {warning(outcome.detail, true)};
        case RdmlImportStatus::reading_failed:
            return {information(import_failure_text(outcome.detail), true, true)};
        case RdmlImportStatus::annotations_differ:
            return {warning(kAnnotationStructureMessage, false)};
    }
    return {};
}

}  // namespace velmora
