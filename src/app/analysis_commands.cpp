/*
 * Gathers the choices held by the form and its pages into a SavedAnalysis, and replays such a
 * record by driving the same pages through their own change and click methods. Columns are stored
 * by header text, so replaying looks each one up again in the lists of the newly read data. The
 * order of opening matters: inputs are checked, the spreadsheet is chosen, blocks are read, then
 * come definition, calculation, export and RDML settings. Definition and export headers that are
 * not found are skipped, gathered in one list and reported together in a single box at the end.
 */
#include "app/analysis_commands.h"

#include <algorithm>
#include <filesystem>

#include "app/excel_handlers.h"
#include "app/export_page.h"
#include "app/rdml_handlers.h"
#include "engine/text_util.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

// The strict size test keeps the subtraction from wrapping around and refuses a path that is
// nothing but the ending: ".velmora" fails, "a.VELMORA" passes.
bool ends_with_analysis(const std::string& path) {
    const std::string ending = kAnalysisExtension;
    return path.size() > ending.size() &&
           equals_ignore_case(std::string_view(path).substr(path.size() - ending.size()), ending);
}

// The header of a data-table column, empty for no column.
std::string header_of(const DataTable& table, int column) {
    // Data columns start at 2, so entry 0 of the selection's variable list is column 2;
    // choose_definition adds the same 2 on the way back.
    if (column < 2 || column >= table.col_count()) return {};
    return std::string(table.header(column));
}

// The entry of `combo` that shows `header` (letter case ignored, first match), -1 when none.
int entry_of(const ComboState& combo, const std::string& header) {
    const std::vector<std::string>& items = combo.items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (equals_ignore_case(items[i], header)) return static_cast<int>(i);
    }
    return -1;
}

// Position of the first exact match, -1 when there is none; unlike entry_of, letter case counts
// here.
int index_in(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// An empty path stays empty because it marks a block without a file. Otherwise "." and ".." are
// folded, so "/d/x/../a.rdml" and "/d/a.rdml" compare equal as strings. This works on the text
// alone and follows no symbolic links; if the absolute path cannot be formed, the path comes back
// as given.
std::string absolute_path(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string file_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

// The first argument with the ending wins; further ones are ignored.
std::optional<std::string> analysis_argument(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (ends_with_analysis(arg)) return arg;
    }
    return std::nullopt;
}

// The ending is appended, not swapped for another: "a.json" becomes "a.json.velmora", while
// "A.VELMORA" stays as it is.
std::string analysis_target(const std::string& path) {
    return ends_with_analysis(path) ? path : path + kAnalysisExtension;
}

// export_pages may be null; capture and choose_export then handle just the sheets' base name of
// the export settings. The pointer is kept, so the pages must outlive this object.
AnalysisCommands::AnalysisCommands(Tmainform& form, ExcelHandlers& excel, RdmlHandlers& rdml,
                                   ExportPages* export_pages, WorkbookStore& store)
    : form_(form), excel_(excel), rdml_(rdml), export_pages_(export_pages), store_(store) {}

SavedAnalysis AnalysisCommands::capture() const {
    const CorrectionModel& model = form_.model;
    const DataTable& table = model.data_table;
    SavedAnalysis a;
    a.spreadsheet = spreadsheet ? spreadsheet() : "builtin";
    // Each block is taken by copy, since its path is made absolute before it is moved into the
    // record and the form's own list must stay unchanged.
    for (AnalysisBlock block : form_.blocks_read) {
        block.file = absolute_path(block.file);
        // Several blocks can come from one file, which is listed and hashed once: three blocks
        // from two files give two inputs. A block without a file adds no input.
        const bool listed =
            std::any_of(a.inputs.begin(), a.inputs.end(),
                        [&](const AnalysisInput& i) { return i.path == block.file; });
        if (!block.file.empty() && !listed) a.inputs.push_back(input_of(block.file));
        a.blocks.push_back(std::move(block));
    }

    AnalysisDefinition& d = a.definition;
    d.session = header_of(table, model.sessioncolumn);
    d.value = header_of(table, model.valuecolumn);
    d.conditions = model.chosen_conditions;
    d.missing_code = model.missing_code;
    d.included_only = model.applytoall == ApplyTo::included_cases_only;
    for (const Criterion& c : model.selection_criteria) {
        // Criteria of another origin are left out, and choose_definition adds the saved ones back
        // as the user's own.
        if (c.origin != CriterionOrigin::user) continue;
        a.selection.push_back(
            {header_of(table, c.column), c.op == CriterionOp::equal ? "=" : "<>", c.value});
    }

    AnalysisExport& e = a.export_settings;
    e.sheet_base = form_.export_page.sheetnameEdit.text;
    if (export_pages_) {
        const ExportPages& pages = *export_pages_;
        e.export_all = pages.criteria.export_all();
        // With "export all" the lines are not saved, so the file holds one or the other, as
        // choose_export expects.
        if (!e.export_all) {
            for (const CriterionLine& line : pages.criteria.lines()) {
                AnalysisExportLine saved;
                // A combination that was not recognised is saved as typed, so reopening shows the
                // same text. None leaves the field empty, which choose_export turns back into
                // none. The enum value of any other indexes kCombinationOperators, so the two must
                // keep the same order.
                if (line.combination == Combination::unknown) {
                    saved.combination = line.typed_combination;
                } else if (line.combination != Combination::none) {
                    saved.combination =
                        kCombinationOperators[static_cast<size_t>(line.combination)];
                }
                saved.variable = line.variable;
                // As with the combination, an operator that was not recognised is kept by its
                // typed text.
                saved.op = line.op == CompareOperator::none ? line.typed_operator
                                                            : std::string(operator_text(line.op));
                saved.values = line.values;
                e.lines.push_back(std::move(saved));
            }
        }
        e.variables = pages.variables.exported.names;
        for (const std::string& coded : pages.variables.coded.names) {
            // Coded names are saved without the prefix because choose_export looks them up among
            // the exported variables. The rfind from position 0 tests the start alone, so the same
            // text further inside a name is kept.
            const std::string prefix = kCodedPrefix;
            e.coded.push_back(coded.rfind(prefix, 0) == 0 ? coded.substr(prefix.size()) : coded);
        }
        e.overwrite = pages.overwrite_CBox.checked;
    }

    const RdmlPage& page = form_.rdml_page;
    AnalysisRdmlSettings& r = a.rdml;
    r.experiment = page.ExperimentEdit.text;
    r.chemistry = page.DyeStrCB.text();
    // RDMLversion is an index: 0 for "1.1", anything else saved as "1.2". choose_rdml_settings
    // maps it back.
    r.version = page.RDMLversion == 0 ? "1.1" : "1.2";
    r.amplicon = page.AmpliconColCB.text();
    r.indiv_eff = page.IndivEffColCB.text();
    r.mean_eff = page.MeanEffColCB.text();
    r.n0 = page.TQuantColCB.text();
    r.n0_corrected = page.TQCorrColCB.text();
    r.annotations = page.AnnotationsLB.lines();
    return a;
}

void AnalysisCommands::SaveAnalysis1Click() {
    UserInterface& ui = form_.ui();
    if (form_.blocks_read.empty()) {
        ui.message_box(MessageKind::information, kSaveAnalysisTitle, kNothingToSave);
        return;
    }
    std::string suggested = last_file_;
    if (suggested.empty()) {
        // Suggests the folder of the first data set: "/d/run1.rdml" gives "/d/analysis.velmora".
        // When that block has no file the folder is empty, and the bare file name is suggested.
        const std::string first = absolute_path(form_.blocks_read.front().file);
        const std::filesystem::path folder = std::filesystem::path(first).parent_path();
        suggested = (folder / (std::string("analysis") + kAnalysisExtension)).string();
    }
    const std::optional<std::string> chosen =
        ui.choose_save_file(kSaveAnalysisTitle, kAnalysisFilter, suggested);
    if (!chosen) return;
    const std::string path = analysis_target(*chosen);
    try {
        write_analysis_file(path, capture());
    } catch (const AnalysisFileError& e) {
        ui.message_box(MessageKind::error, kSaveAnalysisTitle, e.what());
        return;
    }
    // Set after the write succeeded, so a failed save leaves the earlier suggestion for the next
    // one.
    last_file_ = path;
    form_.report_written(path, path, false);
    if (form_.recent_files) form_.recent_files->add(path);
}

void AnalysisCommands::OpenAnalysis1Click() {
    const std::optional<std::string> path =
        form_.ui().choose_open_file(kOpenAnalysisTitle, kAnalysisFilter);
    if (path) open_analysis(*path);
}

// The file is parsed and its inputs are checked before the form is touched, so an unreadable
// analysis or a missing input leaves the current work as it was. A stop later, in read_blocks,
// comes after the new analysis was begun.
void AnalysisCommands::open_analysis(const std::string& path) {
    UserInterface& ui = form_.ui();
    SavedAnalysis analysis;
    try {
        analysis = read_analysis_file(path);
    } catch (const AnalysisFileError& e) {
        ui.message_box(MessageKind::error, kOpenAnalysisTitle, e.what());
        return;
    }
    // Every input is checked before anything is read, so one box names them all.
    std::string warnings;
    // One missing input stops the opening, whereas inputs that merely changed are named in a
    // warning and then read as they are now.
    bool missing = false;
    for (const InputCheck& check : check_inputs(analysis)) {
        const std::string warning = input_warning(check);
        if (warning.empty()) continue;
        warnings += (warnings.empty() ? "" : "\n") + warning;
        missing = missing || check.state == InputState::missing;
    }
    if (missing) {
        ui.message_box(MessageKind::warning, kOpenAnalysisTitle,
                       warnings + "\nThe analysis " + file_name(path) + " was not opened.");
        return;
    }
    if (!warnings.empty()) ui.message_box(MessageKind::warning, kOpenAnalysisTitle, warnings);

    last_file_ = absolute_path(path);
    // Must come before read_blocks, which asks spreadsheet() how a workbook block is to be
    // reached.
    if (choose_spreadsheet) choose_spreadsheet(analysis.spreadsheet);
    form_.NewAnalysis1Click();
    if (!read_blocks(analysis)) return;
    std::vector<std::string> absent;
    choose_definition(analysis, absent);
    // When the replayed choices leave the button disabled the calculation is skipped, but the
    // export and RDML settings are still restored.
    if (form_.definition.choose_calc_button.enabled) form_.calcbutClick();
    choose_export(analysis, absent);
    choose_rdml_settings(analysis);
    if (!absent.empty()) {
        std::string text = "The data of " + file_name(path) + " hold no column ";
        for (size_t i = 0; i < absent.size(); ++i)
            text += (i == 0 ? "\"" : ", \"") + absent[i] + "\"";
        ui.message_box(MessageKind::warning, kOpenAnalysisTitle,
                       text + ": the choices made on it were left out.");
    }
    // The status left by the steps before is kept behind the new text, so the outcome of the
    // calculation or reading stays visible.
    form_.status = "analysis " + file_name(path) + " opened: " + form_.status;
    form_.changed(change_all);
    if (form_.recent_files) form_.recent_files->add(path);
}

// Reads the blocks in their saved order and returns false at the first one that fails, after
// telling the user which. Blocks read before it are not taken back.
bool AnalysisCommands::read_blocks(const SavedAnalysis& analysis) {
    UserInterface& ui = form_.ui();
    for (size_t i = 0; i < analysis.blocks.size(); ++i) {
        const AnalysisBlock& block = analysis.blocks[i];
        // The run counter serves as the sign of success: neither reader's result is looked at, so
        // a block that added no run counts as unread.
        const int runs_before = form_.runcounter;
        const std::string name = block.file.empty() ? block.book : file_name(block.file);
        if (block.kind == AnalysisBlock::Kind::rdml) {
            rdml_.read_file(block.file);
        } else {
            const std::optional<BlockCells> cells = parse_block_range(block.range);
            if (!cells) {
                ui.message_box(MessageKind::warning, kOpenAnalysisTitle,
                               "The block \"" + block.range + "\" of " + name +
                                   " is no range of cells; the analysis stops here.");
                return false;
            }
            Texcelread request;
            request.book = block.book;
            const bool calc = spreadsheet && spreadsheet() == "calc";
            // A block without a file, or any block when "calc" is in use, is requested by its
            // saved workbook name. Otherwise the file is found or opened in the store, and the
            // store's name for it replaces the saved one.
            if (!calc && !block.file.empty()) {
                Workbook* open = store_.find_workbook(file_name(block.file));
                // Finding a workbook by file name is not enough: with "/a/data.xlsx" open and
                // "/b/data.xlsx" wanted, the names agree but the paths differ, so the right file
                // is opened. The comparison relies on block.file being absolute, as capture writes
                // it.
                if (!open || absolute_path(open->source_file()) != block.file) {
                    open = &store_.open_file(block.file);
                }
                request.book = open->name();
                // The report names the files the data came from.
                std::vector<std::string>& files = form_.input_files;
                if (std::find(files.begin(), files.end(), block.file) == files.end())
                    files.push_back(block.file);
            }
            request.sheet = block.sheet;
            request.startcol = cells->first_col;
            request.stopcol = cells->last_col;
            request.startrow = cells->first_row;
            request.stoprow = cells->last_row;
            request.missval = block.missing_code;
            excel_.read_block(request, true);
        }
        if (form_.runcounter == runs_before) {
            ui.message_box(MessageKind::warning, kOpenAnalysisTitle,
                           "Data set " + std::to_string(i + 1) + " (" + name +
                               ") could not be read; the analysis stops here.");
            return false;
        }
    }
    return true;
}

void AnalysisCommands::choose_definition(const SavedAnalysis& analysis,
                                         std::vector<std::string>& missing) {
    const AnalysisDefinition& d = analysis.definition;
    DefinitionPage& page = form_.definition;
    page.edit_misval(d.missing_code);
    page.misvalExit();
    // Finds the header's entry, marks it in the list and passes the same index to the page's
    // change method. An empty header means nothing was chosen and is passed over silently; one
    // that is not found goes to the missing list.
    const auto choose = [&](ComboState& combo, const std::string& header, auto change) {
        if (header.empty()) return;
        const int entry = entry_of(combo, header);
        if (entry < 0) {
            missing.push_back(header);
            return;
        }
        combo.choose(entry);
        (page.*change)(entry);
    };
    choose(page.sessionchoice, d.session, &DefinitionPage::sessionchoiceChange);
    choose(page.valuechoice, d.value, &DefinitionPage::valuechoiceChange);
    // Conditions are replayed one at a time in the order chosen, each looked up afresh in the list
    // as it stands then.
    for (const std::string& condition : d.conditions)
        choose(page.conditchoice, condition, &DefinitionPage::conditchoiceChange);
    form_.selection.choose_applytoall(d.included_only ? 1 : 0);
    CorrectionModel& model = form_.model;
    for (const AnalysisCriterion& c : analysis.selection) {
        const int entry = entry_of(form_.selection.selvariable, c.variable);
        if (entry < 0) {
            missing.push_back(c.variable);
            continue;
        }
        // Entry 0 is table column 2, so entry 3 becomes column 5. Any operator text other than "="
        // is taken as not equal.
        model.add_criterion(entry + 2, c.op == "=" ? CriterionOp::equal : CriterionOp::not_equal,
                            c.value, CriterionOrigin::user);
    }
    form_.selection.refresh_criteria();
}

void AnalysisCommands::choose_export(const SavedAnalysis& analysis,
                                     std::vector<std::string>& missing) {
    const AnalysisExport& e = analysis.export_settings;
    // Done before the test for export pages, since the base name lives on the form and is restored
    // without them too.
    if (!e.sheet_base.empty()) form_.export_page.sheetnameEdit.text = e.sheet_base;
    if (!export_pages_) return;
    ExportPages& pages = *export_pages_;
    if (e.export_all) {
        pages.exportallButtonClick();
    } else {
        for (const AnalysisExportLine& saved : e.lines) {
            CriterionLine line;
            // Reverses what capture saved: empty text is no combination, and text that
            // combination_of does not know is kept as typed instead of being dropped.
            line.combination =
                saved.combination.empty() ? Combination::none : combination_of(saved.combination);
            if (line.combination == Combination::unknown)
                line.typed_combination = saved.combination;
            line.variable = saved.variable;
            line.op = compare_operator_of(saved.op);
            if (line.op == CompareOperator::none) line.typed_operator = saved.op;
            line.values = saved.values;
            line.origin = LineOrigin::edited;
            pages.criteria.add_line(std::move(line));
        }
    }
    if (!e.variables.empty() || !e.coded.empty()) {
        // Has to precede the lookups below, which search the available names and then the exported
        // ones.
        pages.getvariablesButtonClick();
        for (const std::string& name : e.variables) {
            // The position is looked up again for each name, because moving one variable to the
            // export can shift those after it.
            const int at = index_in(pages.variables.available.names, name);
            if (at < 0) {
                missing.push_back(name);
                continue;
            }
            pages.select_available({at});
            pages.addonetoexportButtonClick();
        }
        // Comes after the loop over the exported variables, because a coded variable is searched
        // among those and not among the available ones.
        for (const std::string& name : e.coded) {
            const int at = index_in(pages.variables.exported.names, name);
            if (at < 0) {
                missing.push_back(name);
                continue;
            }
            pages.focus_export(at);
            pages.addcodedvarButtonClick();
        }
    }
    pages.overwrite_CBoxClick(e.overwrite);
    form_.changed(change_export);
}

// Empty settings leave what the page already holds. Headers are handed to the lists as text and,
// unlike in the two methods before, those without a matching column are not added to the report.
void AnalysisCommands::choose_rdml_settings(const SavedAnalysis& analysis) {
    const AnalysisRdmlSettings& r = analysis.rdml;
    RdmlPage& page = form_.rdml_page;
    if (!r.experiment.empty()) page.ExperimentEdit.text = r.experiment;
    if (!r.chemistry.empty()) page.DyeStrCB.choose_text(r.chemistry);
    page.RDMLversion = r.version == "1.1" ? 0 : 1;
    // Pairs each list with its saved header so that one loop serves all five; the pointers refer
    // to the page and to the analysis, both of which outlive the loop.
    const std::pair<ComboState*, const std::string*> columns[] = {
        {&page.AmpliconColCB, &r.amplicon},
        {&page.IndivEffColCB, &r.indiv_eff},
        {&page.MeanEffColCB, &r.mean_eff},
        {&page.TQuantColCB, &r.n0},
        {&page.TQCorrColCB, &r.n0_corrected}};
    for (const auto& [combo, header] : columns) {
        if (!header->empty()) combo->choose_text(*header);
    }
    if (!r.annotations.empty()) page.AnnotationsLB.set_lines(r.annotations);
    form_.changed(change_rdml);
}

}  // namespace velmora
