#include "messages/calculation_messages.h"

#include "shell/help_pages.h"

namespace velmora {

void show_calculation_outcome(UserInterface& ui, const CorrectionModel& model,
                              const CalcOutcome& outcome, bool& emptywarned) {
    for (CalcWarning warning : outcome.warnings) {
        switch (warning) {
            case CalcWarning::zero_values_ignored:
                ui.message_box(MessageKind::information, "VALUE ZERO IGNORED",
                               "Please check your data");
                break;
            case CalcWarning::empty_sessions:
                if (emptywarned) break;
                ui.showwarning(
                    "empty session(s): ",
                    "in processing your data the program encountered session(s) without valid "
                    "cases. Empty session(s) will be ignored in the calculation of the session "
                    "factors. Please check your input.",
                    HelpTopic::none);
                emptywarned = true;
                break;
        }
    }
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
                               std::string(model.inputgrid.header(model.valuecolumn)) +
                               " and in  session: " + outcome.detail + ".    CALCULATIONS STOPPED",
                           HelpTopic::limitations);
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

void show_cq_correction_outcome(UserInterface& ui, const CqCorrOutcome& outcome) {
    if (const std::optional<std::string> warning = cq_correction_warning(outcome)) {
        ui.showwarning("Warning", *warning, HelpTopic::none);
    }
}

}  // namespace velmora
