#include "messages/rdml_import_messages.h"

#include <gtest/gtest.h>

#include "rdml/rdml_import.h"

namespace velmora {
namespace {

TEST(RdmlImportMessages, EachRefusalShowsItsBoxesInOrder) {
    struct Shown {
        MessageKind kind;
        std::string title;
        std::string text;
        bool under_busy;
        bool over_progress;
        bool operator==(const Shown&) const = default;
    };
    struct Case {
        const char* name;
        RdmlImportOutcome outcome;
        std::vector<Shown> shown;
    };
    const auto outcome = [](RdmlImportStatus status, std::string detail,
                            ExtractResult extract = {}) {
        RdmlImportOutcome result;
        result.status = status;
        result.detail = std::move(detail);
        result.extract = std::move(extract);
        return result;
    };
    const Shown unzip{MessageKind::warning, "Warning", kUnzipFailedMessage, false, false};
    const std::vector<Case> cases = {
        {"imported", {}, {}},
        {"no XML entry",
         outcome(RdmlImportStatus::not_extracted, no_xml_entry_message,
                 {ExtractStatus::no_xml_entry, no_xml_entry_message}),
         {{MessageKind::warning, "Warning",
           std::string(no_xml_entry_message) + ". " + kUnzipFailedMessage, false, false}}},
        {"cannot handle",
         outcome(RdmlImportStatus::not_extracted, cannot_handle_message,
                 {ExtractStatus::cannot_handle, cannot_handle_message}),
         {{MessageKind::warning, "Warning",
           std::string(cannot_handle_message) + ". " + kUnzipFailedMessage, false, false}}},
        {"not opened",
         outcome(RdmlImportStatus::not_extracted, "x",
                 {ExtractStatus::not_opened, "the file cannot be opened"}),
         {{MessageKind::warning, "Warning",
           std::string("The file cannot be opened. ") + kUnzipFailedMessage, false, false}}},
        {"no entry chosen",
         outcome(RdmlImportStatus::not_extracted, "", {ExtractStatus::not_chosen, ""}),
         {unzip}},
        {"version",
         outcome(RdmlImportStatus::version_refused, "version 1.4"),
         {{MessageKind::warning, "Warning", "version 1.4", true, false}}},
        {"reading",
         outcome(RdmlImportStatus::reading_failed, "no cq"),
         {{MessageKind::information, "Information", "Import RDML data failed\nno cq", true, true}}},
        {"annotations",
         outcome(RdmlImportStatus::annotations_differ, kAnnotationStructureMessage),
         {{MessageKind::warning, "Warning", kAnnotationStructureMessage, false, false}}},
        {"import",
         outcome(RdmlImportStatus::import_failed, "lost columns"),
         {{MessageKind::information, "Information", "Import RDML data failed\nlost columns", false,
           false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Shown> shown;
        for (const RdmlImportMessage& m : rdml_import_messages(c.outcome))
            shown.push_back({m.kind, m.title, m.text, m.under_busy, m.over_progress});
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(RdmlImportMessages, TheSummarySaysWhatWasReadAnalysedAndAssumed) {
    const auto read = [](const std::string& version, int runs, RdmlCompletion completion = {},
                         bool annotations_made = false, bool sample_types = false) {
        RdmlImportOutcome outcome;
        outcome.version = version;
        outcome.runs = runs;
        outcome.reactions = 96;
        outcome.targets = 4;
        outcome.completion = completion;
        outcome.annotations_made = annotations_made;
        outcome.sample_types = sample_types;
        return outcome;
    };
    RdmlCompletion analysed;
    analysed.analysed_targets = 8;
    analysed.analysed_reactions = 96;
    analysed.no_amplification = 3;
    analysed.below_threshold = 1;
    RdmlCompletion assumed;
    assumed.assumed_efficiency = 1;
    assumed.assumed_threshold = 24;
    assumed.efficiency = 1.95;
    RdmlImportOutcome refused = read("1.0", 2);
    refused.status = RdmlImportStatus::reading_failed;
    const struct {
        const char* name;
        RdmlImportOutcome outcome;
        std::string text;
    } cases[] = {
        {"one plain run of 1.2 says nothing", read("1.2", 1), ""},
        {"a refused import has no summary", refused, ""},
        {"several runs", read("1.2", 2), "Read RDML 1.2: 2 runs, 96 reactions, 4 targets."},
        {"curves analysed", read("1.1", 2, analysed),
         "Read RDML 1.1: 2 runs, 96 reactions, 4 targets.\nAmplification curves analysed for 8 "
         "targets in runs (96 reactions): efficiency, threshold and Cq from the curves. 3 "
         "reactions without amplification get N0 -999. 1 reaction not reaching the threshold "
         "get N0 -999."},
        {"values assumed", read("1.2", 1, assumed),
         "Read RDML 1.2: 1 run, 96 reactions, 4 targets.\n1 target in a run without efficiency "
         "or curves: read with the efficiency 1.95.\n24 reactions without a threshold "
         "(quantFluor): read with the threshold 1."},
        {"annotations made", read("1.0", 1, {}, true, true),
         "Read RDML 1.0: 1 run, 96 reactions, 4 targets.\nThe samples carry no annotations: "
         "their ids are the annotation \"sample\", their types the annotation \"sample "
         "type\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rdml_import_summary(c.outcome), c.text);
    }
}

}  // namespace
}  // namespace velmora
