/*
 * Puts the questions that protect unsaved work before the commands that would lose it, and acts on
 * the store or the form once the answers allow it. settle_changes() is the core: it asks about one
 * workbook and saves through save_workbook(), which works on the active workbook only. Closing a
 * workbook, leaving the program and starting a new analysis build on it, the last two after asking
 * about unwritten results. A cancelled question stops the command at that point, but workbooks
 * already saved along the way stay saved.
 */
#include "app/workbook_commands.h"

#include <algorithm>
#include <filesystem>

#include "app/excel_handlers.h"
#include "app/main_presenter.h"
#include "engine/data_table.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// True when two paths name the same file; a path that does not exist names none.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    // For a missing file equivalent() reports through the error code instead of throwing, so a
    // target that does not exist yet matches no source.
    return std::filesystem::equivalent(a, b, error) && !error;
}

// The file name of `path` without the text from its last dot on ("a.b.ods" gives "a.b").
std::string base_name(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // A name without a dot comes back whole, as rfind then gives npos.
    return name.substr(0, name.rfind('.'));
}

}  // namespace

// "run.XLSX" stays as it is and "run.ods" becomes "run.ods.xlsx". Only the file name is examined,
// so a dot in a folder's name does not count as an extension.
std::string xlsx_target(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && lower_ascii(name.substr(dot + 1)) == "xlsx") return path;
    return path + ".xlsx";
}

bool save_workbook(WorkbookStore& store, UserInterface& ui, const std::string& path) {
    Workbook* book = store.active_workbook();
    if (!book) {
        ui.message_box(MessageKind::information, kApplicationTitle, "No workbook is open.");
        return false;
    }
    const std::string target = xlsx_target(path);
    // The store asks its own question before replacing a file a workbook came from.
    bool source = false;
    // Looks at every open workbook, not just the one being saved, and by file identity, so another
    // spelling of the same path is recognised.
    for (int i = 0; i < store.workbook_count(); ++i) {
        const std::string& file = store.workbook(i).source_file();
        if (!file.empty() && same_file(file, target)) source = true;
    }
    if (!source && std::filesystem::exists(target) &&
        !ui.ask_yes_no(kApplicationTitle, "\"" + target + "\" already exists. Replace it?",
                       DefaultAnswer::no)) {
        return false;
    }
    const std::string caption = "Saving " + std::filesystem::path(target).filename().string() + "…";
    // The callbacks refer to locals of this function, so they may be used only until save_as_xlsx
    // returns.
    return store.save_as_xlsx(
        *book, target,
        [&ui](const std::string& file) {
            return ui.ask_yes_no(kApplicationTitle, WorkbookStore::replace_question(file),
                                 DefaultAnswer::no);
        },
        [&ui, &caption](const std::function<void()>& write) { ui.run_write(caption, write); });
}

SaveSuggestion save_suggestion(const Workbook& book) {
    SaveSuggestion suggestion;
    suggestion.title = "Save \"" + book.name() + "\" as .xlsx";
    if (book.source_file().empty()) {
        suggestion.path = book.name() + ".xlsx";
    } else {
        const std::filesystem::path source(book.source_file());
        // A bare file name has no parent folder: "a.ods" suggests "./a.xlsx", while "runs/a.b.ods"
        // suggests "runs/a.b.xlsx".
        const std::string folder =
            source.has_parent_path() ? source.parent_path().string() : std::string(".");
        suggestion.path = folder + "/" + base_name(source) + ".xlsx";
    }
    return suggestion;
}

SaveChoice settle_changes(WorkbookStore& store, UserInterface& ui, Workbook& book) {
    if (!book.modified()) return SaveChoice::save;
    const SaveChoice choice =
        ui.ask_save_changes(kApplicationTitle, "The workbook \"" + book.name() +
                                                   "\" has changes that are not saved. Save them?");
    // Discard leaves the workbook open and still modified; closing it is up to the caller.
    if (choice != SaveChoice::save) return choice;
    const SaveSuggestion suggestion = save_suggestion(book);
    const std::optional<std::string> path =
        ui.choose_save_file(suggestion.title, kXlsxFilter, suggestion.path);
    if (!path) return SaveChoice::cancel;
    // save_workbook() takes the active workbook, so this one is activated for the save and the
    // earlier one afterwards.
    const int active = store.active_workbook_index();
    store.activate_workbook(book.name());
    bool saved = false;
    // Catching the error here lets the earlier workbook become active again after a failed save.
    try {
        saved = save_workbook(store, ui, *path);
    } catch (const SpreadsheetError& error) {
        ui.message_box(MessageKind::error, kApplicationTitle, error.what());
    }
    if (active >= 0 && active < store.workbook_count()) {
        store.activate_workbook(store.workbook(active).name());
    }
    // A refused replacement ends as Cancel too, so callers go on only when the file was written.
    return saved ? SaveChoice::save : SaveChoice::cancel;
}

bool confirm_unsaved_workbooks(WorkbookStore& store, UserInterface& ui,
                               std::vector<std::string>* discarded) {
    for (int i = 0; i < store.workbook_count(); ++i) {
        Workbook& book = store.workbook(i);
        const SaveChoice choice = settle_changes(store, ui, book);
        if (choice == SaveChoice::cancel) return false;
        // Only the name is noted: closing the workbook here would shift the indexes this loop runs
        // over.
        if (choice == SaveChoice::discard && discarded) discarded->push_back(book.name());
    }
    return true;
}

bool close_workbook(WorkbookStore& store, UserInterface& ui, const std::string& name) {
    Workbook* book = store.find_workbook(name);
    if (!book) return false;
    if (settle_changes(store, ui, *book) == SaveChoice::cancel) return false;
    store.close_workbook(book->name());
    return true;
}

void open_workbook_file(WorkbookStore& store, Tmainform& form, const std::string& path) {
    // open_file runs first, so a file it throws for enters neither list.
    note_opened_workbook(form, path, store.open_file(path));
}

void note_opened_workbook(Tmainform& form, const std::string& path, const Workbook& book) {
    // The report names the files the data came from.
    std::vector<std::string>& files = form.input_files;
    // Opening the same path again does not list it twice; paths are compared as text.
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    if (form.recent_files) form.recent_files->add(path);
    form.status = "opened " + path + " as \"" + book.name() + "\"";
    form.changed(change_menu);
}

bool confirm_unwritten_results(const Tmainform& form, UserInterface& ui) {
    // The question is asked only when there are unwritten values.
    return !form.corrected_unwritten() ||
           ui.ask_yes_no(kApplicationTitle, kUnwrittenResultsQuestion, DefaultAnswer::no);
}

bool confirm_exit(WorkbookStore& store, UserInterface& ui, const Tmainform& form) {
    // Answering No to the first question ends here, before any workbook is asked about.
    return confirm_unwritten_results(form, ui) && confirm_unsaved_workbooks(store, ui);
}

void new_analysis(WorkbookStore& store, UserInterface& ui, Tmainform& form) {
    if (!confirm_unwritten_results(form, ui)) return;
    std::vector<std::string> discarded;
    if (!confirm_unsaved_workbooks(store, ui, &discarded)) return;
    // Reached only after all questions are answered, so a Cancel at the last workbook closes none
    // of the discarded ones. Left open, they would still count as modified and be asked about
    // again.
    for (const std::string& name : discarded) store.close_workbook(name);
    form.NewAnalysis1Click();
}

void read_from_workbook(WorkbookStore& store, UserInterface& ui, ExcelHandlers& excel) {
    if (store.workbook_count() == 0) {
        if (!ui.ask_yes_no(kApplicationTitle,
                           "No workbook is open. Open a workbook file to read the data from?")) {
            return;
        }
        const std::optional<std::string> path =
            ui.choose_open_file("Open workbook", kWorkbookFilter);
        if (!path) return;
        // If opening throws, the read below does not start.
        store.open_file(*path);
    }
    excel.ReaddatafromExcel1Click();
}

}  // namespace velmora
