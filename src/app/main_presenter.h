#pragma once

// The main window's presenter, without any window toolkit.
//
// Tmainform holds the state of every control of the main window as plain structs
// (control_state.h), grouped by area: `definition`, `selection`, `pages`, `menu`,
// `export_page` and `rdml_page`, and the program's tables and definition in `model`.
// A view draws these members and forwards the user's actions to the handlers.
//
// How a view observes changes:
//   1. It registers one listener with set_listener(). The listener receives a mask of
//      Change flags naming the areas whose state changed.
//   2. It runs every user action through run(), for example
//          form.run([&] { form.definition.sessionchoiceChange(index); });
//      run() executes the handler, shows the message of any exception it raises
//      (a message box of kind error; the state reached is kept), and then calls the
//      listener once with every area the handler touched.
//   3. On a notification the view redraws the named areas from the members; with
//      change_tables it also refreshes its views of the model's tables.
// Handlers called directly (tests, other presenters) change the state the same way
// but notify nobody until the next run() or flush_changes().
//
// Modal questions, messages and the busy cursor go through the UserInterface given
// to the constructor.

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis_file.h"
#include "app/control_state.h"
#include "app/data_pages.h"
#include "app/definition_page.h"
#include "app/main_menu.h"
#include "app/output_pages.h"
#include "app/recent_files.h"
#include "app/selection_page.h"
#include "engine/correction_model.h"
#include "engine/factor_interval.h"
#include "messages/user_interface.h"
#include "rdml/rdml_file_import.h"
#include "shell/help_pages.h"

namespace velmora {

// Areas of the window whose state a handler changed.
enum Change : unsigned {
    change_definition = 1u << 0,  // `definition`
    change_selection = 1u << 1,   // `selection`
    change_pages = 1u << 2,       // `pages`: page controls and the data view
    change_menu = 1u << 3,        // `menu`
    change_tables = 1u << 4,      // the contents or sizes of the model's tables
    change_export = 1u << 5,      // `export_page`
    change_rdml = 1u << 6,        // `rdml_page`
    change_help = 1u << 7,        // `helptopic`
    change_all = 0xffu,
};

// The title of the window and of the application.
inline constexpr const char* kWindowCaption =
    "Velmora, correction of between-run variation in a multi-plate qPCR experiment";
inline constexpr const char* kApplicationTitle = "Velmora";

// The states of the interface state machine (updateinterface).
enum class InterfaceState {
    empty = 1,           // a new, empty data table
    data_read,           // a data table was read
    definition_changed,  // the session, condition or value choice changed
    corrected,           // a correction was done
    failed,              // the calculation failed
};

// The question each output of results asks when they belong to an earlier definition.
inline constexpr const char* kStaleResultsQuestion =
    "The results belong to the previous definition. Save them anyway?";
// The mark on the result pages while their results belong to an earlier definition.
inline constexpr const char* kStaleResultsMark =
    "These results belong to the previous definition: press \"Calculate\" to renew them.";

// What a calculation's results depend on: the definition, the selection and the number
// of cases. Two are equal when a calculation on either gives the same results.
struct DefinitionRecord {
    int sessioncolumn = 0;
    int valuecolumn = 0;
    std::vector<std::string> conditions;
    // The user's criteria as column, operator and value.
    std::vector<std::tuple<int, CriterionOp, std::string>> criteria;
    ApplyTo applytoall = ApplyTo::all_valid_cases;
    std::string missing_code;
    int cases = 0;

    // The record of what `model` holds now.
    static DefinitionRecord of(const CorrectionModel& model);
    bool operator==(const DefinitionRecord& other) const = default;
};

// The calculation that the page "Pictures" and the report show.
struct LastCalculation {
    // Counts the calculations that went past the selection since the data table was read;
    // 0: none (the pictures are cleared).
    int number = 0;
    bool corrected = false;  // the last of them applied its factors
    bool current = false;    // the definition has not changed since
    // The boxes it showed: title and text.
    std::vector<std::pair<std::string, std::string>> messages;
    // The sums per session and condition of its ratio walk, from which the pictures and
    // the report take the factors' intervals.
    ConditionSums sums;
    // The definition it ran with.
    DefinitionRecord definition;
};

// What the status bar says of a source read: "plate3.csv read as run 3", or for a file of
// several runs "two.rdml read as runs 2 to 4".
std::string read_as_text(const std::string& name, int first_run, int runs);

// The main window: every control's state, the program's tables and the handlers.
class Tmainform {
  public:
    explicit Tmainform(UserInterface& ui);
    Tmainform(const Tmainform&) = delete;
    Tmainform& operator=(const Tmainform&) = delete;

    UserInterface& ui() { return ui_; }

    // The program's tables and the definition of the correction.
    CorrectionModel model;

    // The areas of the window.
    DefinitionPage definition;
    SelectionPage selection;
    DataPages pages;
    MainMenu menu;
    ExportPage export_page;
    RdmlPage rdml_page;

    // Index of the help page that "&Help" and the Help buttons open.
    int helptopic = HelpTopic::overview;
    // The next Excel / RDML read starts a new data table instead of appending.
    bool firstexcelread = true;
    bool firstrdmlread = true;
    // Number of data sets read so far.
    int runcounter = 0;
    // Where the data table came from: workbook blocks or RDML files.
    bool datafromexcel = false;
    bool datafromrdml = false;
    // The empty-session warning was shown since data were last read from a workbook.
    bool emptywarned = false;
    // What was just done, for the status bar ("plate3.csv read as run 3; 3 runs, 180
    // cases"); redrawn with change_menu.
    std::string status;
    // Sets `status` to what each source became (read_as_text, in reading order), then the
    // runs read and the cases of the data table.
    void report_read(const std::vector<std::string>& sources);
    // A write of the program: `status` names what was written (`what`: "corrected.rdml",
    // "sheet \"FC_1\" of Book1"), `written_file` the file when it was one (for "Show in
    // folder"), and a write of corrected values notes the correction it holds.
    void report_written(const std::string& what, const std::string& file, bool corrected_values);
    // The file of the last write, while `status` still tells of it; else empty.
    std::string written_file() const;
    // A correction was done whose corrected values no output has written since.
    bool corrected_unwritten() const;
    // The files read are kept here for "File > Recent" when the view supplies it.
    RecentFiles* recent_files = nullptr;
    // The last calculation, for the pictures and the report.
    LastCalculation last_calculation;
    // The files the data came from, in reading order (RDML files read, workbook files
    // opened), for the report.
    std::vector<std::string> input_files;
    // The data sets read into the current table, in reading order, for a saved analysis.
    std::vector<AnalysisBlock> blocks_read;
    // What the curve analyses of the RDML files of the data table found, and their curves,
    // for the picture "Curves" and the report's methods paragraph.
    RdmlCurveRecord curve_record;

    // The version check run by FormCreate; set by the shell, skipped when unset.
    std::function<void()> CheckVersion;
    // Today's date as text in the locale's short date format; when unset FormCreate
    // formats the date with the C library's "%x".
    std::function<std::string()> short_date;
    // Today's date from `short_date`, or in the C library's "%x" format when it is unset.
    std::string today_text() const;

    // The window is created. `args` are the command-line arguments after the program
    // name: the argument "x" (either case) shows "export options" and "show all tabs".
    void FormCreate(const std::vector<std::string>& args);
    // "&New analysis": back to the window as after its creation (state 1) with an empty
    // data table, no tables of results, nothing read yet and no variables to choose; the
    // pages shown by the command-line argument stay. The question about unsaved workbooks
    // comes before (velmora::new_analysis).
    void NewAnalysis1Click();
    // The interface state machine. `corrected` shows the page of the warnings the
    // calculation met, `failed` the pages of its failure (both from `outcome`).
    void updateinterface(InterfaceState state, const CalcOutcome& outcome = {});
    // Refills every variable drop-down from the data table's headers without running
    // their change handlers. With `reset` they show no choice and the session,
    // condition and value columns become 0.
    void update_comboboxes(bool reset);
    // The modal warning dialog (topic -1: no Help button).
    void showwarning(const std::string& title, const std::string& message, int topic);
    // "Calculate": the ratio method, then the interface update and the output controls.
    // A definition that cannot give the true factors (definition_warnings) is asked
    // about first; No, the default, goes back.
    void calcbutClick();

    // Whether the result tables hold a correction that no longer belongs to the current
    // definition: the definition, the selection or the data changed since the last
    // correction, or a later calculation failed.
    bool results_stale() const;
    // The mark the result pages show: kStaleResultsMark while results_stale(), else
    // empty.
    std::string results_mark() const;
    // Whether an output of the results may go on: true unless they are stale and the
    // user answers No (the default) to kStaleResultsQuestion.
    bool confirm_results_output();

    // Runs one handler for the view: exceptions become an error message, and the
    // listener hears of every area that changed. A call made while another handler
    // runs (a click delivered during a long loop) is ignored and returns false.
    bool run(const std::function<void()>& handler);
    // Called by run() after every handler, also one that threw, before the listener
    // hears of the changes (the undo history takes its snapshot); unset, nothing.
    std::function<void()> handler_ended;
    // Registers the one listener that hears of changes.
    void set_listener(std::function<void(unsigned)> listener);
    // Notes that the areas in `mask` changed.
    void changed(unsigned mask) { pending_ |= mask; }
    // Tells the listener of the changes noted so far and forgets them.
    void flush_changes();
    // Changes noted and not yet told.
    unsigned pending_changes() const { return pending_; }

    // Whether the discreteness test of `column` passes, or the user, asked about the
    // decimal points, keeps the variable anyway.
    bool accept_discrete(int column);

  private:
    // The output pages, menu items and buttons that a correction offers.
    void offer_output();

    // The last write: its status text and file, and whether an output wrote the values
    // of the last correction.
    std::string written_status_;
    std::string written_file_;
    bool corrected_written_ = false;

    UserInterface& ui_;
    std::function<void(unsigned)> listener_;
    unsigned pending_ = 0;
    bool running_ = false;
};

}  // namespace velmora
