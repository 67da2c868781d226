/*
 * Keeps the main window's state and moves it from reading data through the definition and the
 * calculation to the output. A view starts a handler through run(), which lets one handler work at
 * a time; handlers change the model and controls and note the touched areas with changed(), and
 * run() passes these to the listener in one call at the end. updateinterface() sets the controls
 * for each stage, while apply_event() decides which outputs are offered. The calculation works on
 * a copy of the model that replaces the original when the step ends. A record of the definition
 * used is kept with the last calculation, so that later output can tell whether the results still
 * belong to the current choices.
 */
#include "app/main_presenter.h"

#include <ctime>
#include <exception>
#include <optional>

#include "app/interface_events.h"
#include "app/message_recorder.h"
#include "engine/data_table.h"
#include "engine/number_text.h"
#include "engine/session_sort.h"
#include "engine/text_util.h"
#include "export/export_sheets.h"
#include "messages/calculation_messages.h"
#include "shell/help_pages.h"

namespace velmora {
namespace {

const char* const kDecimalPointQuestion =
    "Values contain (decimal) points. Do you still want to use this variable ?";

// Today's date in the C library's locale-dependent date format.
std::string c_library_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime returns 0 when the text does not fit, and the date is then empty.
    const size_t length = std::strftime(text, sizeof text, "%x", &local);
    return std::string(text, length);
}

// The entry of `combo` that shows `text` exactly, preferring the entry it had.
void show_again(ComboState& combo, const std::string& text, int previous_index) {
    // Headers can repeat, so the old position is tried before the text is searched. With "r_N0" at
    // entries 5 and 8 and entry 8 chosen before, a plain search would jump back to 5. A text that
    // is gone leaves the box without a choice.
    const std::vector<std::string>& items = combo.items();
    if (previous_index >= 0 && previous_index < static_cast<int>(items.size()) &&
        items[static_cast<size_t>(previous_index)] == text) {
        combo.choose(previous_index);
        return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            combo.choose(static_cast<int>(i));
            return;
        }
    }
    combo.clear_choice();
}

}  // namespace

// Collects what makes two definitions equal, for the comparison in results_stale(). A choice that
// changes the results but is missing here would let old results pass as current.
DefinitionRecord DefinitionRecord::of(const CorrectionModel& model) {
    DefinitionRecord record;
    record.sessioncolumn = model.sessioncolumn;
    record.valuecolumn = model.valuecolumn;
    record.conditions = model.chosen_conditions;
    for (const Criterion& criterion : model.selection_criteria) {
        // Criteria of another origin are left out, so their coming and going does not count as a
        // change by the user.
        if (criterion.origin == CriterionOrigin::user)
            record.criteria.emplace_back(criterion.column, criterion.op, criterion.value);
    }
    record.applytoall = model.applytoall;
    record.missing_code = trim(model.missing_code);
    // With the number of cases included, adding a block of data makes earlier results stale even
    // when no choice changed.
    record.cases = model.data_table.data_rows();
    return record;
}

Tmainform::Tmainform(UserInterface& ui)
    : definition(*this), selection(*this), pages(*this), ui_(ui) {
    // The model calls this to let the window process its messages. It captures `this`, so the
    // presenter has to stay where it was built.
    model.pump = [this] { ui_.processmessages(); };
}

void Tmainform::FormCreate(const std::vector<std::string>& args) {
    apply_event(*this, InterfaceEvent::created);

    datafromrdml = false;
    datafromexcel = false;
    firstexcelread = true;
    firstrdmlread = true;
    runcounter = 0;

    // Must follow the `created` event, which hides the export page. An argument that is exactly
    // "x" or "X" shows it again.
    for (const std::string& arg : args) {
        if (arg == "x" || arg == "X") {
            pages.PageControl_data.set_visible(page_export, true);
            selection.showalltabsButton.visible = true;
        }
    }

    if (CheckVersion) CheckVersion();

    helptopic = HelpTopic::overview;
    export_page.sheetnameEdit.text = default_sheet_base(today_text());

    updateinterface(InterfaceState::empty);

    model.rebuildcombined = false;
    changed(change_all);
}

void Tmainform::NewAnalysis1Click() {
    PageControlState& data = pages.PageControl_data;
    // Read before the `created` event hides the page, so that an export page shown at start
    // survives a new analysis.
    const bool export_shown = data.pages[page_export].visible;
    apply_event(*this, InterfaceEvent::created);
    menu.ReaddatafromExcel1.visible = true;
    menu.ReadRDMLData1.visible = true;
    if (export_shown) data.set_visible(page_export, true);

    datafromrdml = false;
    datafromexcel = false;
    firstexcelread = true;
    firstrdmlread = true;
    runcounter = 0;
    blocks_read.clear();
    curve_record = {};
    updateinterface(InterfaceState::empty);
    // State 1 empties the cells; a new analysis drops the old table's rows and columns too.
    model.data_table.resize(2, 1);
    model.amplicon_table = DataTable();
    model.tissue_table = DataTable();
    model.rdml_details = RdmlInputDetails();
    rdml_page.AnnotationsLB.set_lines({});
    rdml_page.ExperimentEdit.text.clear();
    definition.remove_all_conditions();
    selection.clearButClick();
    // Comes after the table is cut down to its first two columns: the headers are listed from
    // column 2, so none remain and the old choices are cleared.
    update_comboboxes(true);
    status = "new analysis: read data to start";
    changed(change_all);
}

// With first run 3 and 2 runs the text ends in "read as runs 3 to 4"; with one run it ends in
// "read as run 3".
std::string read_as_text(const std::string& name, int first_run, int runs) {
    if (runs <= 1) return name + " read as run " + std::to_string(first_run);
    return name + " read as runs " + std::to_string(first_run) + " to " +
           std::to_string(first_run + runs - 1);
}

void Tmainform::report_read(const std::vector<std::string>& sources) {
    const int cases = model.data_table.data_rows();
    std::string said;
    for (const std::string& source : sources) said += (said.empty() ? "" : ", ") + source;
    status = said + "; " + std::to_string(runcounter) + (runcounter == 1 ? " run, " : " runs, ") +
             std::to_string(cases) + (cases == 1 ? " case" : " cases");
    changed(change_menu);
}

void Tmainform::report_written(const std::string& what, const std::string& file,
                               bool corrected_values) {
    status = "written: " + what;
    // A copy of the message is kept so that written_file() can tell whether the status bar still
    // shows it.
    written_status_ = status;
    written_file_ = file;
    // Set but not cleared here: a later export of something else does not undo the saving of the
    // corrected values. The next successful correction clears it.
    if (corrected_values) corrected_written_ = true;
    changed(change_menu);
}

// Gives the file only while the status still reads as report_written() left it; once another
// message replaces it, the result is empty.
std::string Tmainform::written_file() const {
    return status == written_status_ ? written_file_ : std::string();
}

bool Tmainform::corrected_unwritten() const {
    return model.correction_count() > 0 && !corrected_written_;
}

std::string Tmainform::today_text() const {
    return short_date ? short_date() : c_library_date();
}

// Sets the controls for one stage of the work. `outcome` matters for `corrected` and `failed`
// alone, where its warnings or failure choose the page brought to the front.
void Tmainform::updateinterface(InterfaceState state, const CalcOutcome& outcome) {
    PageControlState& data = pages.PageControl_data;
    switch (state) {
        case InterfaceState::empty:
            last_calculation = {};
            definition.removeconditionButton.visible = false;
            definition.choose_calc_button.enabled = false;
            // Data table emptied to "case" and "included", result tables reset,
            // "ALL valid cases", rebuildcombined cleared.
            model.reset_tables();
            pages.inputgrid_view.visible = false;
            data.set_visible(page_sessions, false);
            data.set_visible(page_ratios, false);
            pages.upper_pages.activate(page_definition);
            data.activate(page_values);
            export_page.export_pages.activate(0);
            helptopic = HelpTopic::practice;
            // The hooks are set by the export pages when they are built and may still be empty
            // here, hence the tests.
            if (export_page.resetcritsButtonClick) export_page.resetcritsButtonClick();
            if (export_page.resetexportvarsbuttonClick) export_page.resetexportvarsbuttonClick();
            changed(change_all);
            break;
        case InterfaceState::data_read:
            last_calculation = {};
            // The reset sets the session, condition and value columns back to 0, since column
            // numbers chosen for the previous table need not fit the new one.
            update_comboboxes(true);
            selection.selvalue.clear_choice();
            definition.remove_all_conditions();
            selection.clearButClick();
            model.splitneeded = true;
            pages.inputgrid_view.visible = true;
            pages.upper_pages.activate(page_definition);
            data.activate(page_values);
            definition.removeconditionButton.visible = false;
            export_page.nrtoexportEdit.text = "0";
            changed(change_all);
            break;
        case InterfaceState::definition_changed:
            // The rest of the last calculation is kept, including its messages and definition; it
            // is merely no longer current.
            last_calculation.current = false;
            model.splitneeded = true;
            definition.choose_calc_button.enabled =
                model.sessioncolumn >= 1 && model.valuecolumn >= 1;
            definition.removeconditionButton.visible = !model.chosen_conditions.empty();
            changed(change_definition);
            break;
        case InterfaceState::corrected:
            // The correction has added columns, so the boxes are filled again, with the choices
            // kept.
            update_comboboxes(false);
            model.finish_factor_table();
            data.set_visible(page_sessions, false);
            data.set_visible(page_ratios, false);
            pages.upper_pages.activate(page_definition);
            // Empty sessions take precedence: when both warnings are present, the session page is
            // activated. With neither, the active page stays.
            if (outcome.has(CalcWarning::empty_sessions)) {
                data.activate(page_sessions);
            } else if (outcome.has(CalcWarning::zero_values_ignored)) {
                data.activate(page_values);
            }
            helptopic = HelpTopic::save_excel;
            changed(change_pages | change_tables | change_help);
            break;
        case InterfaceState::failed:
            // Each failure opens the page where its cause can be seen. A failure not listed here
            // leaves the pages as they are.
            if (outcome.failure == CalcFailure::invalid_values) {
                data.set_visible(page_sessions, true);
                data.activate(page_values);
                helptopic = HelpTopic::ratio_method;
            } else if (outcome.failure == CalcFailure::no_valid_cases) {
                // The session page shows "nr valid" 0 for every session.
                data.set_visible(page_sessions, true);
                data.activate(page_sessions);
                helptopic = HelpTopic::ratio_method;
            } else if (outcome.failure == CalcFailure::substitution_failed) {
                model.splitneeded = true;
                data.set_visible(page_ratios, true);
                data.set_visible(page_sessions, true);
                data.set_visible(page_pictures, true);
                data.activate(page_ratios);
                helptopic = HelpTopic::ratio_method;
            }
            changed(change_pages | change_tables | change_help);
            break;
    }
}

// Fills the column boxes from the headers, starting at column 2. The condition box has an extra
// entry in front, so column 4 is entry 2 in the value box but entry 3 in the condition box; code
// that turns an entry into a column must allow for this.
void Tmainform::update_comboboxes(bool reset) {
    std::vector<std::string> headers;
    for (int c = 2; c < model.data_table.col_count(); ++c)
        headers.emplace_back(model.data_table.header(c));
    for (ComboState* combo :
         {&definition.sessionchoice, &definition.conditchoice, &definition.valuechoice,
          &selection.selvariable, &export_page.exportvarCB, &rdml_page.AmpliconColCB,
          &rdml_page.IndivEffColCB, &rdml_page.MeanEffColCB, &rdml_page.TQuantColCB,
          &rdml_page.TQCorrColCB, &rdml_page.AnnotColsCB}) {
        // Text and position are taken before set_items() replaces the entries, as show_again()
        // needs both.
        const std::string remembered = combo->text();
        const int previous_index = combo->item_index();
        const bool is_condition = combo == &definition.conditchoice;
        std::vector<std::string> items;
        if (is_condition) items.push_back(kAllOneCondition);
        items.insert(items.end(), headers.begin(), headers.end());
        combo->set_items(std::move(items));
        if (reset) {
            combo->choose(is_condition ? 0 : -1);
        } else {
            show_again(*combo, remembered, previous_index);
        }
    }
    if (reset) {
        model.sessioncolumn = 0;
        model.conditioncolumn = 0;
        model.valuecolumn = 0;
    }
    changed(change_definition | change_selection | change_export | change_rdml);
}

void Tmainform::showwarning(const std::string& title, const std::string& message, int topic) {
    ui().showwarning(title, message, topic);
}

void Tmainform::calcbutClick() {
    // The checks before the long run read the whole table: off the window's thread too,
    // with the questions they raise asked afterwards.
    int sessions = 0;
    std::vector<CalcWarning> warnings;
    // A false result means the step did not finish, and the handler ends before anything was
    // changed.
    if (!ui().run_step("Checking the definition…", [&] {
            // A wrong session column gives thousands of sessions: ask before the long run.
            if (model.sessioncolumn > 0 && model.sessioncolumn < model.data_table.col_count())
                sessions = count_sessions(model.data_table, model.sessioncolumn);
            warnings = model.definition_warnings(datafromrdml);
        })) {
        return;
    }
    // The count stays 0 when no valid session column is chosen, so the question is then skipped.
    if (sessions > kManySessions && !ui().ask_yes_no("Warning", many_sessions_question(sessions))) {
        return;
    }
    // The warnings are asked one after the other, and a single no ends the handler. No is also the
    // default answer.
    for (CalcWarning warning : warnings) {
        if (!ui().ask_yes_no("Warning",
                             definition_question(definition_warning_text(model, warning)),
                             DefaultAnswer::no)) {
            return;
        }
    }
    BusyCursor busy(ui());
    // Remembered now because the selection page is rebuilt after the calculation and has to find
    // its line again.
    const int selected_criterion = selection.selected_user_criterion();
    // The calculation works on a copy, made and used off the window's thread, which only
    // reads the model meanwhile: the window shows the tables as they were until the step
    // ends, and a cancelled one leaves them so.
    std::optional<CorrectionModel> working;
    CalcOutcome outcome;
    if (!ui().run_step("Calculating the correction…", [&] {
            working.emplace(model);
            outcome = working->calculate();
        })) {
        status = "calculation cancelled";
        changed(change_menu);
        return;
    }
    // Replaces the whole model, also after a failed calculation. Pointers or iterators into the
    // old tables must not be kept across this line.
    model = std::move(*working);
    changed(change_definition | change_selection | change_tables);
    // The messages are shown through the recorder, which keeps them for the record of the
    // calculation below.
    MessageRecorder recorder(ui());
    show_calculation_outcome(recorder, model, outcome, emptywarned);
    // A calculation that did not start leaves the previous record, its number and its definition
    // untouched.
    if (outcome.state != CalcState::not_started) {
        ++last_calculation.number;
        last_calculation.corrected = outcome.state == CalcState::corrected;
        last_calculation.current = true;
        last_calculation.messages = std::move(recorder.messages);
        last_calculation.sums = std::move(outcome.sums).value_or(ConditionSums{});
        // Taken from the model after the calculation, so the record matches what results_stale()
        // will later compare it with.
        last_calculation.definition = DefinitionRecord::of(model);
        if (outcome.failure == CalcFailure::not_a_number)
            last_calculation.messages.emplace_back("error", outcome.detail);
    }
    // What the calculation did before it stopped stays: show it. It ends before the
    // selection only when it did not start.
    definition.missing_code.text = model.missing_code;
    selection.refresh_after_calculation(selected_criterion,
                                        outcome.state != CalcState::not_started);
    // A text that is no number ends the handler with its message (see run()).
    if (outcome.failure == CalcFailure::not_a_number) throw ConversionError(outcome.detail);
    if (outcome.state == CalcState::corrected) {
        corrected_written_ = false;
        status = "corrected values in column " +
                 std::string(model.data_table.header(model.data_table.col_count() - 1));
        changed(change_menu);
        // Has to precede offer_output(): it puts the new column into the boxes, and offer_output()
        // then chooses that entry.
        updateinterface(InterfaceState::corrected, outcome);
        offer_output();
    } else if (outcome.state == CalcState::failed) {
        updateinterface(InterfaceState::failed, outcome);
    }
}

void Tmainform::offer_output() {
    apply_event(*this, InterfaceEvent::calculated);
    if (datafromrdml && rdml_page.CalculateAfterRDMLInputButtonClick) {
        rdml_page.CalculateAfterRDMLInputButtonClick();
    }
    if (datafromexcel) {
        // The newest "r_N0" (entry k of the box stands for column k + 2).
        rdml_page.TQCorrColCB.choose(model.data_table.find_last_header("r_N0", 2) - 2);
        rdml_page.TQuantColCB.choose_text("N0");
        ListState& annotations = rdml_page.AnnotationsLB;
        for (const std::string& condition : model.chosen_conditions) {
            // The condition "Amplicon" is not offered as an annotation; the other chosen
            // conditions are.
            if (condition != "Amplicon") annotations.add_line(condition);
        }
        rdml_page.AnnotationLabel.caption =
            annotations.lines().size() >= 2 ? "combined annotation:" : "annotation:";
    }
}

// Without a correction there is nothing to be stale. Otherwise results are stale when the last
// calculation did not end in a correction, even with an unchanged definition, or when the current
// choices differ from the recorded ones.
bool Tmainform::results_stale() const {
    if (model.correction_count() < 1) return false;
    return !last_calculation.corrected ||
           !(last_calculation.definition == DefinitionRecord::of(model));
}

std::string Tmainform::results_mark() const {
    return results_stale() ? kStaleResultsMark : "";
}

// The question is asked only for stale results; true means the caller may write.
bool Tmainform::confirm_results_output() {
    return !results_stale() || ui().ask_yes_no("Warning", kStaleResultsQuestion, DefaultAnswer::no);
}

// Refuses a handler while another is at work, which can happen when a dialog or processmessages()
// delivers events in between. The refused handler is not queued; the caller learns of it through
// false.
bool Tmainform::run(const std::function<void()>& handler) {
    if (running_) return false;
    running_ = true;
    try {
        handler();
    } catch (const std::exception& error) {
        // The handler ends here; the state it reached stays and is redrawn.
        changed(change_all);
        ui().message_box(MessageKind::error, kApplicationTitle, error.what());
    }
    // Runs after a failure too, and still counts as part of the handler: changes it notes are
    // included in the redraw below.
    if (handler_ended) handler_ended();
    // Cleared before the redraw, so a handler started by the listener is not refused.
    running_ = false;
    flush_changes();
    return true;
}

void Tmainform::set_listener(std::function<void(unsigned)> listener) {
    listener_ = std::move(listener);
}

void Tmainform::flush_changes() {
    const unsigned mask = pending_;
    // Emptied before the listener is called; areas noted during the redraw are kept for the next
    // flush.
    pending_ = 0;
    if (mask != 0 && listener_) listener_(mask);
}

// Asks the user only when the column does not pass as discrete. The column may be used when the
// result is true.
bool Tmainform::accept_discrete(int column) {
    if (is_discrete(model.data_table, column)) return true;
    return ui().ask_yes_no("Warning", kDecimalPointQuestion);
}

}  // namespace velmora
