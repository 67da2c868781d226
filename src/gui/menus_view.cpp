/*
 * Builds the menu bar once and afterwards redraws its captions and states from the presenter.
 * Clicks that change the analysis go through act(), which runs the handler and redraws the areas
 * named by its mask, while windows such as the help open directly. The map menu_items_ ties the
 * parts together: building fills it by name, and drawing looks the same names up, so the menus
 * must be built before they are drawn. Settings changed in the dialog are applied here as well, to
 * the office link, the threads and the missing-value code.
 */
#include <QActionGroup>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenuBar>
#include <QStatusBar>

#include "app/workbook_commands.h"
#include "engine/parallel.h"
#include "gui/control_drawing.h"
#include "gui/info_windows.h"
#include "gui/main_window.h"
#include "gui/settings_window.h"

namespace velmora {

// Work passed in runs as it is, so a caller that needs the busy state and a redraw wraps it in
// act() itself. Without it, the click looks the name up in actions_ and runs what it finds through
// act() with a full redraw.
QAction* MainWindow::menu_item(QMenu* menu, const std::string& name,
                               const std::function<void()>& work) {
    QAction* item = menu->addAction(QString());
    item->setObjectName(qs(name));
    menu_items_[name] = item;
    connect(item, &QAction::triggered, this, [this, name, work] {
        if (work) {
            work();
            return;
        }
        // Looked up at the click and not when the item is made, so set_action may supply or
        // replace the work after the menu is built. A name without work does nothing.
        auto found = actions_.find(name);
        if (found != actions_.end() && found->second) act(change_all, found->second);
    });
    return item;
}

// Needs form_ to exist, since the work items are listed from its menu. The menus "File" and
// "HelpMenu" start with empty titles, and the work items with empty captions; draw_menu fills them
// in.
void MainWindow::build_menu() {
    QMenu* file = menuBar()->addMenu(QString());
    file->setObjectName("File");
    menu_item(file, "NewAnalysis1",
              [this] { act(change_all, [this] { new_analysis(store_, ui_, *form_); }); });
    menu_item(file, "OpenAnalysis1", [this] {
        act(change_all, [this] { analysis_->OpenAnalysis1Click(); });
    })->setText("Open analysis…");
    menu_item(file, "SaveAnalysis1", [this] {
        // Saving asks only for the menu area to be redrawn, which also shows the new status text.
        act(change_menu, [this] { analysis_->SaveAnalysis1Click(); });
    })->setText("Save analysis…");
    menu_items_["SaveAnalysis1"]->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    menu_item(file, "OpenWorkbook1", [this] {
        const std::optional<std::string> path =
            ui_.choose_open_file("Open workbook", kWorkbookFilter);
        if (path) open_workbook(*path);
    });
    menu_items_["OpenWorkbook1"]->setText("&Open workbook...");
    menu_items_["OpenWorkbook1"]->setShortcut(QKeySequence::Open);
    // Opens a file in the running office, which the link then drives.
    menu_item(file, "OpenInCalc1", [this] {
        const std::optional<std::string> path =
            ui_.choose_open_file("Open in LibreOffice Calc", kWorkbookFilter);
        if (!path) return;
        // Set as the handler's last step, so a document that failed to open leaves the spreadsheet
        // choice as it was.
        bool opened = false;
        act(change_menu, [this, &path, &opened] {
            // The link attaches for one action only, as every other one does.
            struct Release {
                // The destructor releases the office when the handler ends, also when
                // open_document throws, and thus before choose_spreadsheet runs below.
                LoadedCalcBackend& office;
                ~Release() { office.release(); }
            } release{calc_backend_};
            form_->status = "opened " + calc_backend_.open_document(*path) + " in LibreOffice Calc";
            opened = true;
        });
        if (opened) choose_spreadsheet(SpreadsheetChoice::Kind::calc);
    })->setText("Open in LibreOffice Calc\u2026");
    recent_menu_ = file->addMenu("Re&cent");
    recent_menu_->setObjectName("Recent1");
    connect(recent_menu_, &QMenu::aboutToShow, this, [this] { draw_recent(); });
    menu_item(file, "SaveWorkbook1", [this] {
        const Workbook* book = store_.active_workbook();
        if (!book) return;
        const SaveSuggestion suggestion = save_suggestion(*book);
        // The dialog does not ask before an existing file is chosen; the path goes on to
        // save_workbook as picked.
        const QString path = QFileDialog::getSaveFileName(
            this, qs(suggestion.title), ui_.start_path(kXlsxFilter, suggestion.path),
            "Excel workbooks (*.xlsx)", nullptr, QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty()) return;
        // Uses the same filter key as start_path above, so the next save dialog can start in this
        // folder.
        ui_.remember_folder(kXlsxFilter, path.toStdString());
        save_workbook(path.toStdString());
    });
    menu_items_["SaveWorkbook1"]->setText("&Save workbook as .xlsx...");
    menu_items_["SaveWorkbook1"]->setShortcut(QKeySequence::Save);
    menu_item(file, "ShowWorkbooks1", [this] { show_workbooks(); })->setText("&Workbooks");
    QMenu* spreadsheet = file->addMenu("S&preadsheet");
    spreadsheet->setObjectName("Spreadsheet1");
    // An action group is exclusive by default: checking one spreadsheet item unchecks the other.
    auto* spreadsheets = new QActionGroup(spreadsheet);
    for (const auto& [kind, name] :
         {std::pair{SpreadsheetChoice::Kind::builtin, "SpreadsheetBuiltin1"},
          std::pair{SpreadsheetChoice::Kind::calc, "SpreadsheetCalc1"}}) {
        // The init-capture copies the structured binding, which C++17 does not let a lambda
        // capture by its plain name.
        QAction* item = menu_item(spreadsheet, name, [this, kind = kind] {
            if (!acting_) choose_spreadsheet(kind);
        });
        item->setText(qs("Spreadsheet: " + SpreadsheetChoice::caption(kind)));
        item->setCheckable(true);
        spreadsheets->addAction(item);
        spreadsheet_items_[kind] = item;
    }
    file->addSeparator();
    for (const NamedMenuItem& item : form_->menu.work_items()) menu_item(file, item.name);
    file->addSeparator();
    menu_item(file, "SaveReport1", [this] { save_report(); })->setText("Save &report...");
    file->addSeparator();
    menu_item(file, "Exit1", [this] { close(); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Comes after the items of "File" are made, because it sets their enabled state; false leaves
    // the workbooks window unshown.
    draw_workbooks(false);

    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->setObjectName("EditMenu");
    menu_item(edit, "Undo1", [this] {
        act(change_all, [this] { undo_->Undo1Click(); });
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    menu_item(edit, "Redo1", [this] {
        act(change_all, [this] { undo_->Redo1Click(); });
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addSeparator();
    menu_item(edit, "Settings1", [this] { show_settings(); })->setText("&Settings...");

    QMenu* help = menuBar()->addMenu(QString());
    help->setObjectName("HelpMenu");
    // F1 opens the help on the topic of what the user is doing.
    menu_item(help, "Help2", [this] {
        show_help(form_->helptopic, &pictures_, this);
    })->setShortcut(QKeySequence::HelpContents);
    menu_item(help, "Disclaimer1", [this] {
        Tdisclaimwindow disclaimer(this);
        disclaimer.exec();
    });
    menu_item(help, "About1", [this] {
        TAboutBox about(kProgramVersion, this);
        about.exec();
    });
}

void MainWindow::show_settings() {
    // The form checks an office address with this function: an empty string means the address
    // parses, any other is the message to show.
    TSettingsForm form(settings_, [](const std::string& text) {
        try {
            OfficeAddress::parse(text);
            return std::string();
        } catch (const SpreadsheetError& error) {
            return std::string(error.what());
        }
    });
    SettingsDialog dialog(form, settings_, ui_, this);
    if (ui_.exec_modal(dialog) != QDialog::Accepted) return;
    // The new address must be in place before the choice is applied, so that switching to the
    // office cannot use the old one. A cancelled dialog reaches neither step.
    apply_settings();
    choose_spreadsheet(form.chosen_spreadsheet());
}

// Setting the address drops the present office link even when the address is unchanged; the next
// office action makes a new one.
void MainWindow::apply_settings() {
    calc_backend_.set_address(office_address(settings_));
    set_parallel_threads(threads_setting(settings_));
    // The default code reaches the box only while no data were read: the table's own
    // code stays with its table.
    if (form_->runcounter == 0) {
        act(change_definition,
            [this] { form_->definition.start_missing_code(missing_code_setting(settings_)); });
    }
}

// Dereferences undo_, so the undo history must have been made before the first call.
void MainWindow::draw_menu() {
    const MainMenu& m = form_->menu;
    // An item whose work another part supplies stays disabled until it is supplied.
    const auto draw = [this](const NamedMenuItem& named, bool own) {
        // Each name that the presenter lists must have been built by build_menu: for an unknown
        // one the map would yield a null action, which the next line dereferences.
        QAction* item = menu_items_[named.name];
        item->setText(qs(named.state->caption));
        item->setVisible(named.state->visible);
        auto found = actions_.find(named.name);
        // Both conditions count: an item the presenter enables but for which actions_ holds no
        // function stays grey. Own items carry their work from build_menu and pass `own` as true.
        const bool has_work = own || (found != actions_.end() && found->second);
        item->setEnabled(named.state->enabled && has_work);
    };
    for (const NamedMenuItem& item : m.work_items()) draw(item, false);
    for (const NamedMenuItem& item : m.own_items()) draw(item, true);
    statusBar()->showMessage(qs(form_->status));
    // An analysis is where data came from: nothing to save before a read.
    menu_items_["SaveAnalysis1"]->setEnabled(!form_->blocks_read.empty());
    for (const auto& [name, state] :
         {std::pair{"Undo1", &undo_->Undo1}, std::pair{"Redo1", &undo_->Redo1}}) {
        menu_items_[name]->setText(qs(state->caption));
        menu_items_[name]->setEnabled(state->enabled);
    }
    draw_written();
    // Only direct children of the bar are visited, so submenus such as "Recent1", which belong to
    // the "File" menu, keep their fixed titles.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool file = menu->objectName() == "File";
        if (!file && menu->objectName() != "HelpMenu") continue;  // menus of the window alone
        const MenuItemState& state = file ? m.File : m.HelpMenu;
        menu->setTitle(qs(state.caption));
        menu->menuAction()->setVisible(state.visible);
    }
}

// Clearing deletes the old actions, so the list is built anew from recent_ at each opening. An
// empty list shows one disabled line.
void MainWindow::draw_recent() {
    if (!recent_menu_) return;
    recent_menu_->clear();
    const std::vector<std::string>& files = recent_.files();
    if (files.empty()) {
        recent_menu_->addAction("(no recent files)")->setEnabled(false);
        return;
    }
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        // Each item keeps its own copy of the path, so it does not depend on the list staying
        // unchanged after the menu was drawn.
        const std::string path = files[static_cast<size_t>(i)];
        QAction* item = recent_menu_->addAction(qs(recent_caption(i, path)));
        // Object names count from one: the first file, i = 0, is "RecentFile1".
        item->setObjectName(QString("RecentFile%1").arg(i + 1));
        item->setToolTip(qs(path));
        connect(item, &QAction::triggered, this, [this, path] {
            // A click that arrives while another handler runs is ignored.
            if (acting_) return;
            act(change_all, [this, &path] { read_recent(path, recent_, readers_, ui_); });
        });
    }
    recent_menu_->addSeparator();
    QAction* clear = recent_menu_->addAction("C&lear list");
    clear->setObjectName("ClearRecent1");
    connect(clear, &QAction::triggered, this, [this] { recent_.clear(); });
}

void MainWindow::draw_written() {
    // An empty path means that there is no written file to show, and the button is hidden.
    show_folder_->setVisible(!form_->written_file().empty());
}

}  // namespace velmora
