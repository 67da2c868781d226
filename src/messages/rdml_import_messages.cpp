/*
 * Words the result of an RDML import in three forms: a clause on the curve analysis for a methods
 * paragraph, a summary of an import that succeeded, and the message for one that did not. The
 * first two are put together from the counters of the import, and many of their parts appear only
 * when a count is above zero. An empty text or list means that there is nothing to tell.
 */
#include "messages/rdml_import_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/number_text.h"
#include "rdml/rdml_import.h"

namespace velmora {
namespace {

constexpr const char* kWarningTitle = "Warning";
constexpr const char* kInformationTitle = "Information";

// "1 run", "2 runs".
std::string counted(int count, const char* one, const char* several) {
    // Zero takes the plural, "0 runs". The words may bring their verb along, as "baseline error
    // was" and "baseline errors were" do.
    return std::to_string(count) + " " + (count == 1 ? one : several);
}

// A number with 4 significant digits and no exponent for the methods paragraph.
std::string methods_number(double v) {
    // Zero, infinities and NaN have no logarithm to count digits with, so they go to the general
    // form.
    if (!(v != 0.0) || !std::isfinite(v)) return float_to_text(v, '.');
    // The floor of the logarithm is the place of the first digit. For 0.01234 it is -2, which
    // gives 5 decimals and "0.01234"; for 2 it is 0, which gives 3 decimals and "2.000". From
    // 10000 on the result is negative and is held at 0 below, so 12345 keeps all its digits.
    const int decimals = 3 - static_cast<int>(std::floor(std::log10(std::fabs(v))));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::max(decimals, 0), v);
    return text;
}

// "20.5" for one value, "18.2 to 22.0" for a range.
std::string methods_range(double low, double high) {
    const std::string a = methods_number(low);
    const std::string b = methods_number(high);
    // The texts are compared, not the numbers, so ends that differ only after the fourth digit
    // show as one value: 0.12341 and 0.12342 both give "0.1234".
    return a == b ? a : a + " to " + b;
}

}  // namespace

// The result starts in lower case and ends without a period, so it is a clause to be set into a
// sentence. It is empty when no target was analysed.
std::string curve_analysis_methods(const RdmlCompletion& totals) {
    const RdmlCompletion& t = totals;
    if (t.analysed_targets == 0) return {};
    // Relies on no_amplification counting some of the analysed reactions; the difference is then
    // never negative.
    const int amplified = t.analysed_reactions - t.no_amplification;
    std::string text =
        "the amplification curves of " + counted(t.analysed_reactions, "reaction", "reactions") +
        " (" + counted(t.analysed_targets, "target in a run", "targets in runs") +
        ") were analysed by the window-of-linearity method" +
        (t.choice == CurveChoice::always
             ? ", as asked for every target with curves"
             : " where the files lacked target efficiencies or thresholds") +
        ": the background of each reaction was fitted as a line (a level, and a drift where "
        "at least 5 cycles precede the rise) that makes the log-linear phase of the corrected "
        "curve straight";
    if (amplified > 0) {
        text += "; " + counted(amplified, "reaction", "reactions") + " amplified, " +
                std::to_string(t.plateaus) + " of them reaching a plateau";
    }
    if (t.baseline_errors > 0) {
        text += ", and " +
                counted(t.baseline_errors, "baseline error was", "baseline errors were") +
                " called";
    }
    // Without a window there are no bounds, efficiencies or threshold to report, so the figures
    // for them are printed only in the other branch.
    if (t.windows == 0) {
        text += amplified == 0 ? "; no reaction amplified, so no window of linearity, "
                                 "efficiency or threshold was found"
                               : "; no window of linearity was found";
    } else {
        const bool one = t.windows == 1;
        // Starting with a std::string is needed because the choice that follows gives a plain
        // character pointer, and two of those cannot be added.
        text += std::string("; ") +
                (one ? "a common window of linearity"
                     : "a common window of linearity per target and run") +
                " (corrected fluorescence " +
                (one ? "from " + methods_number(t.lower_low) + " to " + methods_number(t.upper_low)
                     : "lower bounds " + methods_range(t.lower_low, t.lower_high) +
                           ", upper bounds " + methods_range(t.upper_low, t.upper_high)) +
                ") held the points of each reaction's efficiency, 10 to the slope of log10 "
                "fluorescence on cycle over at least 3 points; the mean efficiency averaged " +
                counted(t.counted_efficiencies, "reaction", "reactions") +
                " with amplification and plateau within 5 % of their median";
        if (t.efficiency_outliers > 0) {
            text += " (" +
                    counted(t.efficiency_outliers, "efficiency outlier", "efficiency outliers") +
                    " left out)";
        }
        text += "; the threshold at 90 % of the window in log scale (" +
                methods_range(t.threshold_low, t.threshold_high) +
                ") gave each Cq by log-linear interpolation";
    }
    // The three counts are added up as the number of reactions without N0, so a reaction should be
    // counted in one of them only.
    const int without = t.no_amplification + t.below_threshold + t.without_curve;
    if (without > 0) {
        std::vector<std::string> parts;
        if (t.no_amplification > 0)
            parts.push_back(std::to_string(t.no_amplification) + " without amplification");
        if (t.below_threshold > 0)
            parts.push_back(std::to_string(t.below_threshold) + " below the threshold");
        if (t.without_curve > 0)
            parts.push_back(std::to_string(t.without_curve) + " without a curve");
        std::string listed;
        // The last part is joined with "and", earlier ones with a comma: "2 without amplification,
        // 1 below the threshold and 3 without a curve".
        for (size_t i = 0; i < parts.size(); ++i) {
            listed += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        }
        // A single part gets its noun after the number, so "2 below the threshold" becomes "2
        // reactions below the threshold". Several parts follow their total in brackets, as in "6
        // reactions (2 without amplification, 1 below the threshold and 3 without a curve)".
        text +=
            "; " +
            (parts.size() == 1
                 ? listed.insert(listed.find(' ') + 1, without == 1 ? "reaction " : "reactions ")
                 : counted(without, "reaction", "reactions") + " (" + listed + ")") +
            " got no N0";
    }
    return text;
}

// Empty for a failed import, and also for a plain one, where the user has nothing to learn.
std::string rdml_import_summary(const RdmlImportOutcome& outcome) {
    if (!outcome.ok()) return {};
    const RdmlCompletion& done = outcome.completion;
    // Plain means version 1.2, one run, annotations from the file itself, and no value that was
    // worked out from curves or assumed. If one of these does not hold, the whole summary is
    // given.
    const bool plain = outcome.version == "1.2" && outcome.runs == 1 && !outcome.annotations_made &&
                       done.analysed_targets == 0 && done.assumed_efficiency == 0 &&
                       done.assumed_threshold == 0;
    if (plain) return {};
    std::string text = "Read RDML " + outcome.version + ": " +
                       counted(outcome.runs, "run", "runs") + ", " +
                       counted(outcome.reactions, "reaction", "reactions") + ", " +
                       counted(outcome.targets, "target", "targets") + ".";
    // The counts of reactions that get N0 -999 are told only within this block, as they belong to
    // the curve analysis.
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
        // The efficiency is written with a point as its separator, as the numbers of the methods
        // text are.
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

// Gives one message at most. The two flags go into the message unchanged for whoever shows it;
// only a failure while reading sets over_progress, and warnings leave it false.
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
            // Without a reason, as when the status is not_chosen, the general message stands
            // alone. The test also guards the access to the first and last character below.
            if (!reason.empty()) {
                // Makes a sentence of the detail: "no such entry" becomes "No such entry. " before
                // the general message. Only the letters a to z are raised, so a first byte of a
                // UTF-8 letter stays intact.
                if (reason[0] >= 'a' && reason[0] <= 'z') reason[0] = char(reason[0] - 'a' + 'A');
                if (reason.back() != '.') reason += '.';
                reason += ' ';
            }
            return {warning(reason + kUnzipFailedMessage, false)};
        }
        case RdmlImportStatus::import_failed:
            return {information(import_failure_text(outcome.detail), false, false)};
        case RdmlImportStatus::version_refused:
            // The detail is shown as it stands here, while the two failures worded by
            // import_failure_text() pass theirs through that function.
            return {warning(outcome.detail, true)};
        case RdmlImportStatus::reading_failed:
            return {information(import_failure_text(outcome.detail), true, true)};
        case RdmlImportStatus::annotations_differ:
            return {warning(kAnnotationStructureMessage, false)};
    }
    // Reached only when the status is none of the values listed, since each case above returns.
    return {};
}

}  // namespace velmora
