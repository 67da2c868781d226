/*
 * Makes the analysis undoable by comparing the window's state before and after a handler. When a
 * handler ends, take() copies the form, its model and the export pages, and handler_ended() sets
 * that snapshot against current_: changed data empties both stacks, a changed analysis pushes the
 * old current_ onto undo_, and anything else only replaces current_. Undo and redo move snapshots
 * between the two stacks and pass one to restore(), which writes it back. Tables and sums are
 * shared through pointers, and held_ names the copy the model now equals, so it has to change
 * together with current_.
 */
#include "app/undo_history.h"

#include <utility>

#include "app/export_page.h"

namespace velmora {
namespace {

// Position counts: the same two criteria in the other order compare as different, so a change of
// order alone would be a step.
bool same_criteria(const std::vector<Criterion>& a, const std::vector<Criterion>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].column != b[i].column || a[i].variable != b[i].variable || a[i].op != b[i].op ||
            a[i].value != b[i].value || a[i].origin != b[i].origin)
            return false;
    }
    return true;
}

bool same_lines(const ExportCriteria& a, const ExportCriteria& b) {
    if (a.export_all() != b.export_all() || a.line_count() != b.line_count() ||
        a.lines().size() != b.lines().size())
        return false;
    for (size_t i = 0; i < a.lines().size(); ++i) {
        const CriterionLine& x = a.lines()[i];
        const CriterionLine& y = b.lines()[i];
        if (x.combination != y.combination || x.variable != y.variable || x.op != y.op ||
            x.values != y.values || x.typed_combination != y.typed_combination ||
            x.typed_operator != y.typed_operator)
            return false;
    }
    return true;
}

// Whether two snapshots hold the same definition, selection, export criteria and variables
// and the same calculations: no step lies between them.
bool same_analysis(const WindowSnapshot& a, const WindowSnapshot& b) {
    // The controls, the shown page, the status text and flags such as rebuildcombined are left
    // out, so a handler that changes only these makes no step. Both snapshots need their tables
    // set, because correction_count() is read through the pointer.
    return a.sessioncolumn == b.sessioncolumn && a.conditioncolumn == b.conditioncolumn &&
           a.valuecolumn == b.valuecolumn && a.chosen_conditions == b.chosen_conditions &&
           a.applytoall == b.applytoall && a.missing_code == b.missing_code &&
           same_criteria(a.selection_criteria, b.selection_criteria) &&
           a.last_calculation.number == b.last_calculation.number &&
           a.tables->correction_count() == b.tables->correction_count() &&
           same_lines(a.export_criteria, b.export_criteria) &&
           a.export_variables.exported.names == b.export_variables.exported.names &&
           a.export_variables.coded.names == b.export_variables.coded.names;
}

// Whether two snapshots hold data read alike.
bool same_data(const WindowSnapshot& a, const WindowSnapshot& b) {
    return a.blocks_read == b.blocks_read && a.runcounter == b.runcounter &&
           a.datafromexcel == b.datafromexcel && a.datafromrdml == b.datafromrdml &&
           a.firstexcelread == b.firstexcelread && a.firstrdmlread == b.firstrdmlread;
}

// Compares dimensions, not contents: a table of 40 rows and 6 columns with one rewritten cell
// still has the same shape. A calculation that rewrites cells in place is noticed in take() by its
// number instead.
bool same_shape(const DataTable& a, const DataTable& b) {
    return a.row_count() == b.row_count() && a.col_count() == b.col_count();
}

// Whether a handler may have changed the model's tables since they were copied into
// `held`: the handlers that change them (reading, calculating, the RDML preparation, the
// case export's marks and codes) change a table's size or the count of calculations.
bool tables_differ(const CorrectionModel& model, const CorrectionModel& held) {
    return !same_shape(model.data_table, held.data_table) ||
           !same_shape(model.history_table, held.history_table) ||
           !same_shape(model.session_table, held.session_table) ||
           !same_shape(model.amplicon_table, held.amplicon_table) ||
           !same_shape(model.tissue_table, held.tissue_table);
}

}  // namespace

UndoHistory::UndoHistory(Tmainform& form, ExportPages* export_pages, std::size_t depth)
    : form_(form), export_pages_(export_pages), depth_(depth) {
    // held_ is still null here, which forces take() to copy the tables.
    current_ = take();
    held_ = current_.tables;
    // Installed after the first snapshot, so that a handler that ends finds current_ and held_
    // filled. The hook holds this object's address.
    form_.handler_ended = [this] { handler_ended(); };
    draw_items();
}

UndoHistory::~UndoHistory() {
    // The form has to outlive the history, since its hook is cleared through the reference; left
    // set, the hook would call into a destroyed object.
    form_.handler_ended = nullptr;
}

WindowSnapshot UndoHistory::take() const {
    const Tmainform& f = form_;
    const CorrectionModel& m = f.model;
    WindowSnapshot s;
    // Every calculation that reached the selection re-sorted the table and rewrote
    // "included", whatever its outcome.
    const bool changed = !held_ || tables_differ(m, *held_) ||
                         f.last_calculation.number != current_.last_calculation.number;
    if (!changed) s.tables = held_;
    s.sessioncolumn = m.sessioncolumn;
    s.conditioncolumn = m.conditioncolumn;
    s.valuecolumn = m.valuecolumn;
    s.chosen_conditions = m.chosen_conditions;
    s.combinedcondition = m.combinedcondition;
    s.rebuildcombined = m.rebuildcombined;
    s.splitneeded = m.splitneeded;
    s.applytoall = m.applytoall;
    s.missing_code = m.missing_code;
    s.selection_criteria = m.selection_criteria;
    const DefinitionPage& d = f.definition;
    s.sessionchoice = d.sessionchoice;
    s.conditchoice = d.conditchoice;
    s.valuechoice = d.valuechoice;
    s.misval = d.missing_code;
    s.conditionsListBox = d.conditionsListBox;
    s.conditionLabel = d.conditionLabel;
    s.removeconditionButton = d.removeconditionButton;
    s.choose_calc_button = d.choose_calc_button;
    const SelectionPage& sel = f.selection;
    s.selvariable = sel.selvariable;
    s.operator_ = sel.operator_;
    s.selvalue = sel.selvalue;
    s.selstrings = sel.selstrings;
    s.applytoall_box = sel.applytoall;
    s.selcolumn = sel.selcolumn;
    s.upper_pages = f.pages.upper_pages;
    s.PageControl_data = f.pages.PageControl_data;
    s.inputgrid_view = f.pages.inputgrid_view;
    s.menu = f.menu;
    s.export_page = f.export_page;
    s.rdml_page = f.rdml_page;
    s.helptopic = f.helptopic;
    s.status = f.status;
    const LastCalculation& last = f.last_calculation;
    // Copied field by field to leave the sums out. A field not copied here keeps its default in
    // the snapshot, and restore() would write that default into the form.
    s.last_calculation.number = last.number;
    s.last_calculation.corrected = last.corrected;
    s.last_calculation.current = last.current;
    s.last_calculation.messages = last.messages;
    s.last_calculation.definition = last.definition;
    // The pointer is tested as well as the number: during the constructor current_ has no sums
    // yet, and restore() dereferences calculation_sums, so a snapshot must not leave here without
    // them.
    const bool same_sums =
        current_.calculation_sums && current_.last_calculation.number == last.number;
    if (same_sums) s.calculation_sums = current_.calculation_sums;
    // The copies of a large table are made off the window's thread, which only reads the
    // tables meanwhile; they take a small part of a second, so no Cancel can reach them.
    if (changed || !same_sums) {
        // The step writes into the local snapshot by reference, so run_step has to return only
        // once the copies are finished.
        form_.ui().run_step("Keeping the step for Undo…", [&] {
            if (changed) s.tables = std::make_shared<const CorrectionModel>(m);
            if (!same_sums) s.calculation_sums = std::make_shared<const ConditionSums>(last.sums);
        });
    }
    s.emptywarned = f.emptywarned;
    // Without export pages these fields keep their defaults in every snapshot and so compare as
    // equal.
    if (export_pages_) {
        const ExportPages& e = *export_pages_;
        s.export_criteria = e.criteria;
        s.export_variables = e.variables;
        s.varsindatasetLB = e.varsindatasetLB;
        s.varsinexportLB = e.varsinexportLB;
        s.codedvarsLB = e.codedvarsLB;
        s.codedvarsPanel = e.codedvarsPanel;
        s.exportoperatorCB = e.exportoperatorCB;
        s.exportcombineCB = e.exportcombineCB;
        s.exportcombine_row = e.exportcombine_row;
    }
    // Kept for same_data() only. restore() does not write them back and has no need to, because a
    // change in one of them empties both stacks.
    s.blocks_read = f.blocks_read;
    s.runcounter = f.runcounter;
    s.datafromexcel = f.datafromexcel;
    s.datafromrdml = f.datafromrdml;
    s.firstexcelread = f.firstexcelread;
    s.firstrdmlread = f.firstrdmlread;
    return s;
}

void UndoHistory::restore(const WindowSnapshot& s) {
    Tmainform& f = form_;
    CorrectionModel& m = f.model;
    // Compares pointers, not contents: going back over a changed definition finds the same shared
    // copy and leaves the model's large tables alone.
    if (s.tables != held_) {
        CorrectionModel tables = *s.tables;
        // The running model's pump is carried over before the model is overwritten; otherwise the
        // one copied along with the snapshot would replace it.
        tables.pump = std::move(m.pump);
        m = std::move(tables);
        held_ = s.tables;
    }
    // Written even when the tables were just restored: snapshots that share one copy of the tables
    // can differ in their definition, and the copy holds only the definition of the moment it was
    // made.
    m.sessioncolumn = s.sessioncolumn;
    m.conditioncolumn = s.conditioncolumn;
    m.valuecolumn = s.valuecolumn;
    m.chosen_conditions = s.chosen_conditions;
    m.combinedcondition = s.combinedcondition;
    m.rebuildcombined = s.rebuildcombined;
    m.splitneeded = s.splitneeded;
    m.applytoall = s.applytoall;
    m.missing_code = s.missing_code;
    m.selection_criteria = s.selection_criteria;
    DefinitionPage& d = f.definition;
    d.sessionchoice = s.sessionchoice;
    d.conditchoice = s.conditchoice;
    d.valuechoice = s.valuechoice;
    d.missing_code = s.misval;
    d.conditionsListBox = s.conditionsListBox;
    d.conditionLabel = s.conditionLabel;
    d.removeconditionButton = s.removeconditionButton;
    d.choose_calc_button = s.choose_calc_button;
    SelectionPage& sel = f.selection;
    sel.selvariable = s.selvariable;
    sel.operator_ = s.operator_;
    sel.selvalue = s.selvalue;
    sel.selstrings = s.selstrings;
    sel.applytoall = s.applytoall_box;
    sel.selcolumn = s.selcolumn;
    f.pages.upper_pages = s.upper_pages;
    f.pages.PageControl_data = s.PageControl_data;
    f.pages.inputgrid_view = s.inputgrid_view;
    // The output items a calculation offers; the menu's other items are no part of the
    // analysis.
    for (auto item :
         {&MainMenu::AdddatafromExcel1, &MainMenu::SavetoExcel1, &MainMenu::PrepareforRDMLOutput1,
          &MainMenu::AddDataFromRDML1, &MainMenu::SavetoRDML111, &MainMenu::SavetoRDML121})
        f.menu.*item = s.menu.*item;
    // The pages' hooks belong to the parts of the program that are running now.
    ExportPage export_page = s.export_page;
    // Both hooks have to be taken from the live page before the assignment below replaces it.
    export_page.resetcritsButtonClick = std::move(f.export_page.resetcritsButtonClick);
    export_page.resetexportvarsbuttonClick = std::move(f.export_page.resetexportvarsbuttonClick);
    f.export_page = std::move(export_page);
    RdmlPage rdml_page = s.rdml_page;
    rdml_page.CalculateAfterRDMLInputButtonClick =
        std::move(f.rdml_page.CalculateAfterRDMLInputButtonClick);
    rdml_page.PrepareforRDMLOutput1Click = std::move(f.rdml_page.PrepareforRDMLOutput1Click);
    f.rdml_page = std::move(rdml_page);
    f.helptopic = s.helptopic;
    f.status = s.status;
    f.last_calculation = s.last_calculation;
    // Has to follow the assignment above, which overwrites the form's sums with the empty ones of
    // the snapshot.
    f.last_calculation.sums = *s.calculation_sums;
    f.emptywarned = s.emptywarned;
    if (export_pages_) {
        ExportPages& e = *export_pages_;
        e.criteria = s.export_criteria;
        e.variables = s.export_variables;
        e.varsindatasetLB = s.varsindatasetLB;
        e.varsinexportLB = s.varsinexportLB;
        e.codedvarsLB = s.codedvarsLB;
        e.codedvarsPanel = s.codedvarsPanel;
        e.exportoperatorCB = s.exportoperatorCB;
        e.exportcombineCB = s.exportcombineCB;
        e.exportcombine_row = s.exportcombine_row;
    }
    // The next handler is compared with the restored state, so the undo itself does not show up as
    // a change.
    current_ = s;
    f.changed(change_all);
}

void UndoHistory::handler_ended() {
    // take() decides what to share by looking at held_ and current_, so both must still describe
    // the state before the handler.
    WindowSnapshot now = take();
    held_ = now.tables;
    bool typing = false;
    // Tested first, so a handler that changes both data and analysis empties the history instead
    // of adding a step.
    if (!same_data(now, current_)) {
        undo_.clear();
        redo_.clear();
    } else if (!same_analysis(now, current_)) {
        // The keys typed into "missing values:" one after another are one step.
        WindowSnapshot code_as_before = now;
        // With the old code put back, the two snapshots are equal only if the code was the sole
        // difference.
        code_as_before.missing_code = current_.missing_code;
        typing = same_analysis(code_as_before, current_);
        // Typing "9" and then "99" into an empty box pushes the empty state at the first key and
        // nothing at the second, so one Undo empties the box again. An empty undo_ gets a step in
        // any case, which matters after restart(), where typing_code_ can still be set.
        if (!(typing && typing_code_ && !undo_.empty())) {
            undo_.push_back(std::move(current_));
            // With a depth of 50, the 51st step pushes out the oldest one.
            if (undo_.size() > depth_) undo_.erase(undo_.begin());
        }
        // The undone steps started from a state that has now been left; a key that joins the step
        // before it drops them too.
        redo_.clear();
    }
    // A handler that changed nothing also ends the run of keys, so the next key starts a step of
    // its own.
    typing_code_ = typing;
    current_ = std::move(now);
    draw_items();
}

void UndoHistory::restart() {
    undo_.clear();
    redo_.clear();
    current_ = take();
    held_ = current_.tables;
    draw_items();
}

// With states A, B and C passed through, undo_ holds A and B while current_ is C. One Undo leaves
// A in undo_, makes B current and puts C on redo_. Clearing typing_code_ keeps a key typed
// afterwards from joining an older step.
void UndoHistory::Undo1Click() {
    typing_code_ = false;
    if (undo_.empty()) return;
    WindowSnapshot back = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(current_);
    restore(back);
    draw_items();
}

void UndoHistory::Redo1Click() {
    typing_code_ = false;
    if (redo_.empty()) return;
    WindowSnapshot again = std::move(redo_.back());
    redo_.pop_back();
    // No depth check is needed: undo and redo only move steps between the stacks, so together they
    // never hold more than handler_ended() allowed.
    undo_.push_back(current_);
    restore(again);
    draw_items();
}

void UndoHistory::draw_items() {
    Undo1.enabled = can_undo();
    Redo1.enabled = can_redo();
    form_.changed(change_menu);
}

}  // namespace velmora
