/*
 * Checks the wording that users get from RDML imports: the boxes for each outcome, the summary
 * after a successful read, and the methods sentence on curve analysis. The inputs are
 * RdmlImportOutcome and RdmlCompletion values filled by hand, so no file is read. Most tests are
 * tables of named cases compared with complete texts, where a changed word, plural or rounding
 * fails the case named in the trace. add_completion, which merges the counts of several files
 * before the sentence is made, is also tested on its own.
 */
#include "messages/rdml_import_messages.h"

#include <gtest/gtest.h>

#include "rdml/rdml_import.h"

namespace velmora {
namespace {

TEST(RdmlImportMessages, EachRefusalShowsItsBoxesInOrder) {
    // Holds the compared fields of a message, with a defaulted equality, so that whole vectors can
    // be compared: number, order and contents of the boxes at once.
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
    // The extraction result matters only for not_extracted; the other refusals leave it at its
    // default and take their text from the detail.
    const auto outcome = [](RdmlImportStatus status, std::string detail,
                            ExtractResult extract = {}) {
        RdmlImportOutcome result;
        result.status = status;
        result.detail = std::move(detail);
        result.extract = std::move(extract);
        return result;
    };
    // The bare unzip message, expected when no entry was chosen: the extraction result then has no
    // text to put in front.
    const Shown unzip{MessageKind::warning, "Warning", kUnzipFailedMessage, false, false};
    // A default outcome counts as imported and shows no box. For a failed extraction the text
    // comes from the extraction result, not the detail: in "not opened" the detail "x" does not
    // appear, and "the file cannot be opened" gets a capital, a full stop and the unzip message
    // behind it. The two flags differ by stage: a reading failure sets both, a refused version
    // only under_busy, a failed import neither.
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
    // Reactions and targets are fixed at 96 and 4, so the cases differ only in version, runs,
    // completion and annotation flags.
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
    // Targets are counted once per run: 4 targets in 2 runs make 8. The counts 3 and 1 below cover
    // the plural and the singular wording.
    analysed.analysed_targets = 8;
    analysed.analysed_reactions = 96;
    analysed.no_amplification = 3;
    analysed.below_threshold = 1;
    RdmlCompletion assumed;
    // A count of targets, as assumed_threshold is a count of reactions; the value that was assumed
    // is in efficiency.
    assumed.assumed_efficiency = 1;
    assumed.assumed_threshold = 24;
    assumed.efficiency = 1.95;
    // Two runs would normally give a summary, as "several runs" shows, so the empty text expected
    // here is due to the status alone.
    RdmlImportOutcome refused = read("1.0", 2);
    refused.status = RdmlImportStatus::reading_failed;
    // Silence is right only for a single 1.2 run with nothing analysed, assumed or made. A second
    // run is enough to get the first line, and each kind of completion adds its own lines after
    // it.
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

namespace velmora {
namespace {

// An analysis of `reactions` rows in `targets` runs x targets, every one found a window
// from `lower` to `upper` with the threshold `threshold`.
RdmlCompletion analysed(int targets, int reactions, double lower, double upper, double threshold) {
    RdmlCompletion done;
    done.analysed_targets = targets;
    done.analysed_reactions = reactions;
    // Starts from a faultless run, where every reaction has a plateau and counts for the mean
    // efficiency; tests lower these fields afterwards.
    done.plateaus = reactions;
    done.counted_efficiencies = reactions;
    done.windows = targets;
    // Low and high start out equal because all windows here are the same; the ranges open only
    // when a test sets them apart or add_completion merges different ones.
    done.lower_low = done.lower_high = lower;
    done.upper_low = done.upper_high = upper;
    done.threshold_low = done.threshold_high = threshold;
    return done;
}

TEST(CurveAnalysisMethods, TheSentenceNamesTheSettingsAndTheCallsOfTheRun) {
    struct Case {
        const char* name;
        RdmlCompletion done;
        std::string sentence;
    };
    RdmlCompletion assumed;
    // Assumed values without any analysed target must give an empty sentence, since it describes
    // the curve analysis only.
    assumed.assumed_efficiency = 2;
    assumed.asked_efficiency = true;
    // More digits than are printed, to test rounding to four significant ones: 20.512 becomes
    // 20.51, 1234.56 becomes 1235 and 812.3456 becomes 812.3.
    RdmlCompletion one = analysed(1, 24, 20.512, 1234.56, 812.3456);
    RdmlCompletion several = analysed(1, 96, 18.2, 980.0, 600.0);
    // Brings a second target and window but no reactions, so the total stays at 96 while the
    // bounds spread to 18.20 to 22.04 and 980.0 to 1200. Trailing zeros are kept to fill four
    // digits.
    add_completion(several, analysed(1, 0, 22.04, 1200.0, 720.0));
    // Set after the merge, which adds up counts and would change values given earlier. The
    // sentence derives the rest: 96 - 3 = 93 reactions amplified, and 3 + 1 = 4 got no N0.
    several.choice = CurveChoice::always;
    several.no_amplification = 3;
    several.below_threshold = 1;
    several.plateaus = 90;
    several.baseline_errors = 2;
    several.efficiency_outliers = 4;
    several.counted_efficiencies = 84;
    // One reaction analysed and none amplified. With no window found, the parts on window,
    // efficiency and threshold give way to a single clause, so no empty ranges are printed.
    RdmlCompletion dark;
    dark.analysed_targets = 1;
    dark.analysed_reactions = 1;
    dark.no_amplification = 1;
    // The choice also changes the wording: "always" reads "as asked for every target with curves",
    // the default "where the files lacked" the values.
    const Case cases[] = {
        {"nothing analysed", assumed, ""},
        {"one window", one,
         "the amplification curves of 24 reactions (1 target in a run) were analysed by the "
         "window-of-linearity method where the files lacked target efficiencies or "
         "thresholds: the background of each reaction was fitted as a line (a level, "
         "and a drift where at least 5 cycles precede the rise) that makes the log-linear "
         "phase of the corrected curve straight; 24 reactions amplified, 24 of them reaching a "
         "plateau; a common window of linearity (corrected "
         "fluorescence from 20.51 to 1235) held the points of each reaction's efficiency, 10 "
         "to the slope of log10 fluorescence on cycle over at least 3 points; the mean "
         "efficiency averaged 24 reactions with amplification and plateau within 5 % of "
         "their median; the threshold at 90 % of the window in log scale (812.3) gave each "
         "Cq by log-linear interpolation"},
        {"two windows", several,
         "the amplification curves of 96 reactions (2 targets in runs) were analysed by the "
         "window-of-linearity method, as asked for every target with curves: the background "
         "of each reaction was fitted as a line (a level, and a drift where at least 5 cycles "
         "precede the rise) that makes the log-linear phase of the corrected curve straight; 93 "
         "reactions amplified, 90 of them reaching "
         "a plateau, and 2 baseline errors were called; a common window of linearity per "
         "target and run (corrected fluorescence lower bounds 18.20 to 22.04, upper bounds "
         "980.0 to 1200) held the points of each reaction's efficiency, 10 to the slope of "
         "log10 fluorescence on cycle over at least 3 points; the mean efficiency averaged "
         "84 reactions with amplification and plateau within 5 % of their median (4 "
         "efficiency outliers left out); the threshold at 90 % of the window in log scale "
         "(600.0 to 720.0) gave each Cq by log-linear interpolation; 4 reactions (3 without "
         "amplification and 1 below the threshold) got no N0"},
        {"no amplification", dark,
         "the amplification curves of 1 reaction (1 target in a run) were analysed by the "
         "window-of-linearity method where the files lacked target efficiencies or "
         "thresholds: the background of each reaction was fitted as a line (a level, "
         "and a drift where at least 5 cycles precede the rise) that makes the log-linear "
         "phase of the corrected curve straight; no reaction amplified, so no window of "
         "linearity, efficiency or threshold was found; 1 reaction without amplification "
         "got no N0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(curve_analysis_methods(c.done), c.sentence);
    }
}

TEST(CurveAnalysisMethods, FilesAddTheirCountsAndWidenTheRanges) {
    // Starts empty, and its own initial values must not enter the ranges: the lowest threshold
    // expected is the 500 of the first file.
    RdmlCompletion total;
    RdmlCompletion first = analysed(2, 10, 30.0, 900.0, 500.0);
    // Gives the first file a range of its own, 30 to 40. The second file's 20 lowers only the
    // bottom, so the merged lower bounds run from 20 to 40.
    first.lower_high = 40.0;
    RdmlCompletion second = analysed(1, 5, 20.0, 1100.0, 650.0);
    second.no_amplification = 1;
    // Only the second file has an efficiency and the asked flag. Both must survive the merge, the
    // efficiency as the value 1.8 and not as part of a sum.
    second.efficiency = 1.8;
    second.asked_efficiency = true;
    add_completion(total, first);
    add_completion(total, second);
    // Counts are added, 2 + 1 targets and 10 + 5 reactions, while the bounds further down take the
    // smallest low and the largest high.
    EXPECT_EQ(total.analysed_targets, 3);
    EXPECT_EQ(total.analysed_reactions, 15);
    EXPECT_EQ(total.no_amplification, 1);
    EXPECT_EQ(total.windows, 3);
    EXPECT_EQ(total.lower_low, 20.0);
    EXPECT_EQ(total.lower_high, 40.0);
    EXPECT_EQ(total.upper_low, 900.0);
    EXPECT_EQ(total.upper_high, 1100.0);
    EXPECT_EQ(total.threshold_low, 500.0);
    EXPECT_EQ(total.threshold_high, 650.0);
    EXPECT_TRUE(total.asked_efficiency);
    EXPECT_EQ(total.efficiency, 1.8);
}

}  // namespace
}  // namespace velmora
