/*
 * Completes a corrected model for RDML, checks it and writes it as version 1.1 or 1.2. Workbook
 * and CSV inputs first pass through a preparation that fills the amplicon and tissue tables, which
 * the output check and the writers then read, so this order must stay. Refusals from the check,
 * the calculation and the RDML code all leave as RdmlOutputError, while warnings and notes do not
 * stop the output.
 */
#include "cli/rdml_output.h"

#include <array>

#include "engine/number_text.h"
#include "engine/text_util.h"
#include "rdml/rdml11_writer.h"
#include "rdml/rdml12_writer.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_import.h"
#include "rdmlprep/amplicon_efficiency.h"
#include "rdmlprep/cq_correction.h"
#include "rdmlprep/rdml_output_checks.h"
#include "rdmlprep/tissue_annotation.h"

namespace velmora {
namespace {

constexpr const char* kWarningTitle = "Warning";

// The options that name the columns of the efficiency roles, in the order of EffRole.
constexpr std::array<const char*, kEffRoleCount> kEffRoleOptions = {
    "--amplicon", "--mean-eff", "--indiv-eff", "--n0", "--n0-corrected"};

// Efficiencies and tissues of workbook and CSV inputs; returns the amplicon column's
// header.
std::string prepare_workbook_data(const CliOptions& options, CorrectionModel& model,
                                  UserInterface& ui, std::ostream& err) {
    // One text per efficiency role, indexed as EffRole is.
    EffColumnTexts texts;
    // Must keep the order of kEffRoleOptions: the loops below use one index for the option's
    // value, its name, its label and its header.
    const std::optional<std::string>* given[] = {&options.amplicon, &options.mean_eff,
                                                 &options.indiv_eff, &options.n0,
                                                 &options.n0_corrected};
    for (size_t role = 0; role < texts.size(); ++role) {
        if (*given[role]) texts[role] = trim(**given[role]);
    }
    detect_eff_columns(model.data_table, texts);
    // The window's "Please choose the correct column(s)" points at its boxes; here the
    // message names the column and the option that chooses it.
    for (size_t role = 0; role < texts.size(); ++role) {
        // Still empty after the detection means that no column was named or found. An option given
        // as blanks is trimmed to empty and counts as not given.
        if (texts[role].empty()) {
            throw RdmlOutputError(std::string("no ") + kEffRoleLabels[role] +
                                  ": no column is headed \"" + kEffRoleHeaders[role] +
                                  "\"; name it with " + kEffRoleOptions[role] + " COL");
        }
    }
    const AmpliconEffOutcome outcome = calculate_amplicon_efficiencies(
        model.data_table, model.amplicon_table, texts, model.derived_tag());
    // The outcome tells which column is unknown only through the role label in its message, so the
    // label is searched for to name the option instead. If no label matches, the status check
    // below reports the message as it stands.
    if (outcome.status == EffStatus::unknown_column) {
        for (size_t role = 0; role < texts.size(); ++role) {
            if (outcome.message.find(kEffRoleLabels[role]) == std::string::npos) continue;
            throw RdmlOutputError(std::string(kEffRoleOptions[role]) + " '" + texts[role] +
                                  "' is not a column of the data table");
        }
    }
    if (outcome.status != EffStatus::done) throw RdmlOutputError(outcome.message);
    // Set only after a finished calculation, so a refused one does not mark the derived data as
    // belonging to the current correction.
    model.derived_correction = model.correction_count();
    if (!outcome.warning.empty()) ui.showwarning(kWarningTitle, outcome.warning, -1);

    AnnotationList annotations;
    if (options.tissues.empty()) {
        // Without --tissue the conditions chosen for the correction serve as tissue columns.
        annotations.add_conditions(model.chosen_conditions);
    } else {
        for (const std::string& name : options.tissues) annotations.add(trim(name));
    }
    for (const std::string& name : annotations.names()) {
        const int column = model.data_table.find_header(name, 2);
        if (column < 0) throw RdmlOutputError("unknown tissue column '" + name + "'");
        // A batch run has nobody to ask, so the column is used and the user is told in a note.
        if (annotation_needs_question(model.data_table, column)) {
            err << "note: tissue column '" << model.data_table.header(column)
                << "': Values contain (decimal) points; it is used as given\n";
        }
    }
    // Runs after the loop has accepted every name, so an unknown column is refused before the
    // tissue table is determined.
    determine_tissues(model.data_table, model.tissue_table, annotations);
    // The writer needs the amplicon header as it was named or detected, not a fixed one, since
    // workbook columns may have any heading.
    return texts[role_amplicon];
}

}  // namespace

void write_rdml_output(const CliOptions& options, CorrectionModel& model,
                       const std::vector<std::string>& experiment_ids, UserInterface& ui,
                       std::ostream& err) {
    // The handlers below translate the library's errors; an RdmlOutputError thrown inside is
    // neither of their types and passes through unchanged.
    try {
        const std::string amplicon_header = options.rdml
                                                ? std::string(kAmpliconIdHeader)
                                                : prepare_workbook_data(options, model, ui, err);
        // A given --experiment replaces the inputs' ids altogether, even when it is trimmed to
        // nothing.
        const std::string experiment = options.experiment
                                           ? trim(*options.experiment)
                                           : add_experiment_names("", experiment_ids);
        const std::string chemistry =
            options.chemistry ? *options.chemistry : chemistry_of_dye(model.rdml_details.dye);
        // Any text other than "1.1" selects 1.2, so a new version needs its own case here and in
        // the branch that saves.
        const int version = options.rdml_version == "1.1" ? kRdmlVersion11 : kRdmlVersion12;
        const RdmlCheckOutcome check =
            check_rdml_output({model.data_table, model.amplicon_table, model.tissue_table,
                               chemistry, version, experiment});
        // Nothing has been written at this point, so a failed check leaves an existing output file
        // as it was.
        if (!check.ready()) throw RdmlOutputError(check.message);
        RdmlOutputInput input{chemistry,
                              experiment,
                              model.data_table,
                              model.amplicon_table,
                              model.tissue_table,
                              amplicon_header,
                              current_rdml_timestamp(),
                              '.',
                              {},
                              &model.rdml_details};
        if (version == kRdmlVersion12) {
            save_rdml12(std::move(input), *options.output, false);
        } else {
            // The tissue table is passed from the model and not from the input, which is moved
            // away in the same call. The result counts the samples that had to be renamed.
            const int renamed =
                save_rdml11(std::move(input), model.tissue_table, *options.output, false);
            if (renamed > 0) err << "note: " << renamed_samples_message(renamed) << '\n';
        }
    } catch (const RdmlError& e) {
        throw RdmlOutputError(e.what());
    } catch (const ConversionError& e) {
        throw RdmlOutputError(e.what());
    }
}

}  // namespace velmora
