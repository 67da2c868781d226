/*
 * Turns the outcome of a calculation into message boxes and texts for the user. The warnings are
 * split between two functions: show_calculation_outcome() shows those met during the calculation,
 * and definition_warning_text() words those that are asked about before it, which
 * definition_question() then makes into a question. Each of the two passes over the warnings of
 * the other.
 */
#include "messages/calculation_messages.h"

#include "shell/help_pages.h"

namespace velmora {

// emptywarned belongs to the caller and lasts beyond this call: once true, it keeps the
// empty-session box away for later outcomes too, until the caller clears it.
void show_calculation_outcome(UserInterface& ui, const CorrectionModel& model,
                              const CalcOutcome& outcome, bool& emptywarned) {
    for (CalcWarning warning : outcome.warnings) {
        // The switches here name every case and have no default, so that a compiler can warn when
        // a new enumerator is not handled.
        switch (warning) {
            case CalcWarning::zero_values_ignored:
                ui.message_box(MessageKind::information, "VALUE ZERO IGNORED",
                               "Please check your data");
                break;
            case CalcWarning::empty_sessions:
                // This break leaves the switch only; the loop goes on with the warnings that
                // follow.
                if (emptywarned) break;
                ui.showwarning(
                    "empty session(s): ",
                    "in processing your data the program encountered session(s) without valid "
                    "cases. Empty session(s) will be ignored in the calculation of the session "
                    "factors. Please check your input.",
                    HelpTopic::none);
                emptywarned = true;
                break;
            case CalcWarning::targets_pooled:
            case CalcWarning::cycle_numbers:
                // Asked about before the calculation (definition_question).
                break;
        }
    }
    // An outcome carries one failure at most, so no more than one box follows the warnings.
    switch (outcome.failure) {
        case CalcFailure::none:
        case CalcFailure::not_a_number:
            break;
        case CalcFailure::no_cases:
            ui.showwarning("error", "the data table holds no cases: read data before you calculate",
                           HelpTopic::practice);
            break;
        case CalcFailure::no_session_or_value:
            ui.showwarning("error", "you have to make choice for session and value variables",
                           HelpTopic::limitations);
            break;
        case CalcFailure::invalid_values:
            ui.showwarning("INVALID VALUES IN DATA FILE",
                           "Please remove negative values           in column: " +
                               std::string(model.data_table.header(model.valuecolumn)) +
                               " and in  session: " + outcome.detail + ".    CALCULATIONS STOPPED",
                           HelpTopic::limitations);
            break;
        case CalcFailure::no_valid_cases:
            ui.showwarning(kNoValidCasesTitle, kNoValidCasesText, HelpTopic::limitations);
            break;
        case CalcFailure::substitution_failed:
            ui.showwarning(
                "substitution failed",
                "In the calculation of the session factors it was not possible to determine a "
                "between-session ratio for each pair of sessions. Please inspect the table on "
                "the substituted ratios tab to see which sessions have no conditions in common "
                "and try to add these observations.",
                HelpTopic::max_likelihood);
            break;
    }
}

// The texts end without a period because definition_question() adds one.
std::string definition_warning_text(const CorrectionModel& model, CalcWarning warning) {
    switch (warning) {
        case CalcWarning::targets_pooled:
            return "The conditions pool different targets (ampliconID is not a condition)";
        case CalcWarning::cycle_numbers:
            return "The value column \"" + std::string(model.data_table.header(model.valuecolumn)) +
                   "\" holds cycle numbers (Cq or Ct values, or all values between 5 and 50): "
                   "the ratio method needs values on a linear scale (N0), not cycle numbers";
        // These lead to the empty text below. It should not be passed on to definition_question(),
        // which would make a question that begins with a period.
        case CalcWarning::zero_values_ignored:
        case CalcWarning::empty_sessions:
            break;
    }
    return {};
}

std::string definition_question(const std::string& warning_text) {
    return warning_text + ".\n\nCalculate anyway?";
}

void show_cq_correction_outcome(UserInterface& ui, const CqCorrOutcome& outcome) {
    // The optional decides: without a value no box is shown.
    if (const std::optional<std::string> warning = cq_correction_warning(outcome)) {
        ui.showwarning("Warning", *warning, HelpTopic::none);
    }
}

}  // namespace velmora
