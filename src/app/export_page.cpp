/*
 * Runs the export options pages, from building the criterion lines to writing the sheets. On page
 * 1 a line grows in a fixed order: the variable box starts it, the operator and value boxes fill
 * it, and the combination box closes it and frees the variable box for the next one. Page 2
 * handlers change `variables` and then redraw the lists from it, so the list boxes are a picture
 * of that object and not a second store. The save hands `criteria` and `variables` together to
 * save_export. Handlers that add columns to the data table end in table_extended(), which brings
 * the window's column boxes up to date.
 */
#include "app/export_page.h"

#include <array>

#include "spreadsheet/sheet_value.h"

namespace velmora {
namespace {

// The title of the page's message boxes.
constexpr const char* kExportTitle = "Warning";

}  // namespace

ExportPages::ExportPages(Tmainform& form, TExcelcom& link) : form_(form), link_(link) {
    exportoperatorCB.set_items({kCompareOperators.begin(), kCompareOperators.end()});
    exportcombineCB.set_items({kCombinationOperators.begin(), kCombinationOperators.end()});
    deletecritslineButton.caption = kDeleteLastLine;
    resetcritsButton.caption = kResetCaption;
    exportallButton.caption = kExportAll;
    markforexportButton.caption = "mark for export";
    markforexportButton.visible = false;

    varsindatasetLB.multi_select = true;
    varsinexportLB.multi_select = true;
    codedvarsLB.multi_select = true;
    addonetoexportButton.caption = ">";
    addalltoexportButton.caption = ">>";
    removeonefromexportButton.caption = "<";
    resetexportvarsbutton.caption = kResetCaption;
    getvariablesButton.caption = "get variables";
    addcodedvarButton.caption = "code >";
    removecodedvarButton.caption = "< code";
    codedvarsPanel.caption = "coded variables";

    overwrite_CBox.caption = kOverwriteSheets;
    save_exportButton.caption = kSaveToExcel;

    // The hooks capture `this`, so the object must stay alive and in place for as long as the form
    // can call them. Interface state 1 reaches the two resets through these hooks, and the direct
    // calls below give the pages the same starting state.
    form_.export_page.resetcritsButtonClick = [this] { resetcritsButtonClick(); };
    form_.export_page.resetexportvarsbuttonClick = [this] { resetexportvarsbuttonClick(); };
    resetcritsButtonClick();
    resetexportvarsbuttonClick();
}

// Forgets the last typed value as well, so that picking the same text for the next line counts as
// a new value and is not swallowed by exportvalueCBChange().
void ExportPages::clear_boxes() {
    just_typed_.clear();
    form_.export_page.exportvarCB.clear_choice();
    exportoperatorCB.clear_choice();
    // The values of the variable just left are not offered for another line.
    exportvalueCB.items.clear();
    exportvalueCB.text.clear();
    value_typed_ = false;
    exportcombineCB.clear_choice();
}

// Passing false keeps the choices the user made in the column boxes while the new headers are
// added to them.
void ExportPages::table_extended() {
    form_.update_comboboxes(false);
    form_.changed(change_tables | change_export);
}

void ExportPages::exportvarCBChange(int index) {
    ComboState& box = form_.export_page.exportvarCB;
    box.choose(index);
    // The boxes leave out the table's first two columns, so entry 3 stands for column 5.
    const int column = box.item_index() + 2;
    if (box.item_index() < 0 || column >= form_.model.data_table.col_count()) return;
    // Has to be asked before start_line() adds the line: the combination box appears with the
    // first line of the criteria.
    if (criteria.line_count() <= 0) exportcombineCB.visible = true;
    criteria.start_line(box.text());
    exportvalueCB.items = distinct_values(form_.model.data_table, column);
    exportvalueCB.text.clear();
    value_typed_ = false;
    // The variable is locked once the line is started. Choosing a combination or resetting the
    // criteria frees it again.
    box.enabled = false;
    deletecritslineButton.enabled = true;
    form_.changed(change_export);
}

// Checks the operator against the column's contents before the current line takes it. A refusal
// clears both the line's operator and the box, so the two keep showing the same thing.
void ExportPages::exportoperatorCBChange(int index) {
    exportoperatorCB.choose(index);
    form_.changed(change_export);
    const CompareOperator op = compare_operator_of(exportoperatorCB.text());
    const int line = criteria.line_count();
    if (op == CompareOperator::none || line < 1) return;
    const DataTable& table = form_.model.data_table;
    const std::string& variable = criteria.lines()[static_cast<size_t>(line - 1)].variable;
    int column = table.find_header(variable, 2);
    // When the line's variable is not found among the headers, the entry still chosen in the
    // variable box gives the column.
    if (column < 2) column = form_.export_page.exportvarCB.item_index() + 2;
    if (column < 2 || column >= table.col_count()) return;
    const OperatorCheck check =
        operator_fit(table, column, op, MissingCode(form_.model.missing_code));
    if (check.fit != OperatorFit::fits) {
        // The line keeps no operator: one chosen before no longer stands.
        criteria.set_operator(CompareOperator::none);
        exportoperatorCB.clear_choice();
        form_.ui().message_box(MessageKind::warning, kExportTitle,
                               operator_refusal_text(op, variable, check));
        return;
    }
    criteria.set_operator(op);
}

// Adds to the values the current line already has, so several picks in a row build a list.
// Clearing `value_typed_` keeps exportvalueCB_finished() from adding the same text a second time.
void ExportPages::append_value() {
    if (criteria.line_count() < 1) return;
    criteria.append_value(exportvalueCB.text);
    exportcombineCB.enabled = true;
    value_typed_ = false;
    form_.changed(change_export);
}

void ExportPages::exportvalueCBChange(int index) {
    if (index < 0 || index >= static_cast<int>(exportvalueCB.items.size())) return;
    // Example: "liver" is typed and Enter pressed. exportvalueCB_finished() appends it and
    // remembers it; the pick of entry "liver" that follows is dropped here and the memory cleared.
    // Picking "liver" once more then appends it again.
    const bool appended = !just_typed_.empty() && just_typed_ == exportvalueCB.items[index];
    just_typed_.clear();
    if (appended) return;
    exportvalueCB.text = exportvalueCB.items[index];
    append_value();
}

void ExportPages::exportvalueCB_edited(const std::string& text) {
    exportvalueCB.text = text;
    value_typed_ = true;
    just_typed_.clear();
}

// Runs on Enter and again when the focus leaves the box; `value_typed_` makes the second call do
// nothing. An empty text is dropped without being appended.
void ExportPages::exportvalueCB_finished() {
    if (value_typed_ && !exportvalueCB.text.empty()) {
        append_value();
        just_typed_ = exportvalueCB.text;
    }
    value_typed_ = false;
}

void ExportPages::exportcombineCBChange(int index) {
    exportcombineCB.choose(index);
    if (exportcombineCB.item_index() < 0) return;
    // The text must be read before clear_boxes() empties this box.
    criteria.add_combination(combination_of(exportcombineCB.text()));
    ++exportcombine_row;
    clear_boxes();
    form_.export_page.exportvarCB.enabled = true;
    exportcombineCB.enabled = false;
    // Deleting waits until the next line has a variable; exportvarCBChange() enables the button
    // again.
    deletecritslineButton.enabled = false;
    form_.changed(change_export);
}

void ExportPages::deletecritslineButtonClick() {
    // The count before the deletion decides what follows. Going from two lines to one moves the
    // combination box from row 3 back to row 2; going from one to none hides it.
    const int a = criteria.line_count();
    if (a < 1) return;
    criteria.delete_last_line();
    if (a > 1) {
        --exportcombine_row;
    } else {
        exportcombineCB.visible = false;
        deletecritslineButton.enabled = false;
    }
    clear_boxes();
    form_.export_page.exportvarCB.enabled = false;
    exportcombineCB.enabled = true;
    form_.changed(change_export);
}

void ExportPages::resetcritsButtonClick() {
    criteria.reset();
    clear_boxes();
    exportcombine_row = 2;
    exportcombineCB.visible = false;
    // The combination box is enabled by the first value of a line.
    exportcombineCB.enabled = false;
    form_.export_page.nrtoexportEdit.text = "0";
    form_.export_page.exportvarCB.enabled = true;
    deletecritslineButton.enabled = false;
    form_.changed(change_export);
}

// The reset must come first, because run afterwards it would go over the export-all setting.
void ExportPages::exportallButtonClick() {
    resetcritsButtonClick();
    criteria.set_export_all();
}

// Evaluates the criteria over the whole data table. On success the number of marked cases is shown
// and the column boxes are refreshed; otherwise the reason is shown. The outcome goes back to the
// caller in both cases.
MarkOutcome ExportPages::markforexportButtonClick() {
    const MarkOutcome outcome =
        markforexport(form_.model.data_table, criteria, MissingCode(form_.model.missing_code));
    if (outcome.status == MarkStatus::marked) {
        form_.export_page.nrtoexportEdit.text = std::to_string(outcome.marked);
        table_extended();
    } else {
        form_.ui().message_box(MessageKind::warning, kExportTitle, mark_refusal_text(outcome));
    }
    return outcome;
}

void ExportPages::edit_criteria_cell(int column, int row, const std::string& text) {
    // A cell that takes no text is drawn again as it was.
    criteria.edit_cell(column, row, text);
    form_.changed(change_export);
}

void ExportPages::refresh_lists() {
    varsindatasetLB.update_lines(variables.available.names);
    varsinexportLB.update_lines(variables.exported.names);
    codedvarsLB.update_lines(variables.coded.names);
    // A focus that points past the end of a shortened list is dropped: with 4 entries left, focus
    // 4 becomes -1, while focus 3 stays.
    if (varsinexportLB_focus >= variables.exported.size()) varsinexportLB_focus = -1;
    if (codedvarsLB_focus >= variables.coded.size()) codedvarsLB_focus = -1;
    codedvarsPanel.visible = variables.coded.size() > 0;
    form_.changed(change_export);
}

void ExportPages::select_available(const std::vector<int>& indices) {
    varsindatasetLB.select(indices);
}

void ExportPages::select_export(const std::vector<int>& indices) {
    varsinexportLB.select(indices);
}

void ExportPages::select_coded(const std::vector<int>& indices) {
    codedvarsLB.select(indices);
}

void ExportPages::getvariablesButtonClick() {
    variables.getvariables(form_.model.data_table);
    // Emptying a list before refresh_lists() fills it drops its selection, which would otherwise
    // stay on positions that now hold other variables.
    varsindatasetLB.set_lines({});
    varsinexportLB.set_lines({});
    varsinexportLB_focus = -1;
    refresh_lists();
}

void ExportPages::addonetoexportButtonClick() {
    // The selection has to be read before the list is emptied below. The indices are positions in
    // `variables`, which is why list and object must keep the same order.
    const std::vector<int> chosen = varsindatasetLB.selected_indices();
    variables.add_to_export(chosen);
    varsindatasetLB.set_lines({});
    refresh_lists();
}

void ExportPages::addalltoexportButtonClick() {
    variables.add_all_to_export();
    varsindatasetLB.set_lines({});
    refresh_lists();
}

void ExportPages::removeonefromexportButtonClick() {
    const std::vector<int> chosen = varsinexportLB.selected_indices();
    variables.remove_from_export(chosen);
    varsinexportLB.set_lines({});
    varsinexportLB_focus = -1;
    refresh_lists();
}

void ExportPages::resetexportvarsbuttonClick() {
    variables.reset();
    varsindatasetLB.set_lines({});
    varsinexportLB.set_lines({});
    codedvarsLB.set_lines({});
    varsinexportLB_focus = -1;
    codedvarsLB_focus = -1;
    refresh_lists();
}

// Works on the focused entry, not on the selection. When code() declines, neither the lists nor
// the column boxes are touched.
void ExportPages::addcodedvarButtonClick() {
    if (!variables.code(form_.model.data_table, varsinexportLB_focus)) return;
    refresh_lists();
    table_extended();
}

void ExportPages::removecodedvarButtonClick() {
    if (!variables.uncode(form_.model.data_table, codedvarsLB_focus)) return;
    codedvarsLB.set_lines({});
    codedvarsLB_focus = -1;
    refresh_lists();
    table_extended();
}

void ExportPages::overwrite_CBoxClick(bool checked) {
    overwrite_CBox.checked = checked;
    form_.changed(change_export);
}

void ExportPages::save_exportButtonClick() {
    CorrectionModel& model = form_.model;
    UserInterface& ui = form_.ui();
    ExportRequest request;
    request.base = form_.export_page.sheetnameEdit.text;
    request.overwrite = overwrite_CBox.checked;
    request.date_text = form_.today_text();
    request.missing = model.missing_code;
    // The default answer is no, so a hastily confirmed question does not overwrite sheets.
    request.confirm_overwrite = [&ui](const std::string& question) {
        return ui.ask_yes_no(kExportTitle, question, DefaultAnswer::no);
    };
    // Called by the save once the cases are marked: the count and the new columns are shown, and
    // pending messages are processed so the window can redraw before the writing goes on.
    request.marked = [this, &ui](const MarkOutcome& marking) {
        form_.export_page.nrtoexportEdit.text = std::to_string(marking.marked);
        table_extended();
        ui.processmessages();
    };
    const ExportOutcome outcome = save_export(link_, model.data_table, model.factor_table,
                                              model.history_table, criteria, variables, request);
    // The outcome carries the overwrite setting back, so the check box shows what the save ended
    // with.
    overwrite_CBox.checked = outcome.overwrite;
    if (!outcome.sheets.empty()) sheets_CB = outcome.sheets;
    form_.changed(change_export);
    if (outcome.status == ExportStatus::written) {
        const std::array<std::string, 3> names = export_sheet_names(request.base);
        // The last argument is false because an export does not count as saving the corrected
        // values; corrected_unwritten() is left as it was.
        form_.report_written("sheets \"" + names[0] + "\", \"" + names[1] + "\" and \"" + names[2] +
                                 "\" of " + link_.currentbook(),
                             "", false);
    }
    if (const std::string refusal = export_refusal_text(outcome); !refusal.empty()) {
        ui.message_box(MessageKind::warning, kExportTitle, refusal);
    }
}

}  // namespace velmora
