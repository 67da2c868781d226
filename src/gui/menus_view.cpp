/*
 * Builds the menu bar and later redraws it from the menu state held in form_. build_menu registers
 * the actions by name in menu_items_, and draw_menu looks them up there to set caption, visibility
 * and enabled state, so build_menu has to run first. A click runs the work given when the item was
 * created or, without such work, the entry of the same name in actions_.
 */
#include <QActionGroup>
#include <QFileDialog>
#include <QMenuBar>

#include "app/workbook_commands.h"
#include "gui/control_drawing.h"
#include "gui/info_windows.h"
#include "gui/main_window.h"

namespace velmora {

// Creates the action without a caption; the caller or draw_menu sets it. The name is the key for
// both menu_items_ and actions_, so a second item with the same name would replace the first one
// in menu_items_ and draw_menu would no longer reach that first item.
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
        // The lookup waits for the click, so an entry may be added to actions_ after the menu is
        // built. A missing or empty entry makes the click do nothing.
        auto found = actions_.find(name);
        if (found != actions_.end() && found->second) act(change_all, found->second);
    });
    return item;
}

void MainWindow::build_menu() {
    QMenu* file = menuBar()->addMenu(QString());
    file->setObjectName("File");
    menu_item(file, "OpenWorkbook1", [this] {
        const std::optional<std::string> path =
            ui_.choose_open_file("Open workbook", kWorkbookFilter);
        if (path) open_workbook(*path);
    })->setText("&Open workbook...");
    menu_item(file, "SaveWorkbook1", [this] {
        const Workbook* book = store_.active_workbook();
        if (!book) return;
        const SaveSuggestion suggestion = save_suggestion(*book);
        const QString path = QFileDialog::getSaveFileName(
            this, qs(suggestion.title), qs(suggestion.path), "Excel workbooks (*.xlsx)", nullptr,
            QFileDialog::DontConfirmOverwrite);
        if (!path.isEmpty()) save_workbook(path.toStdString());
    })->setText("&Save workbook as .xlsx...");
    menu_item(file, "ShowWorkbooks1", [this] { show_workbooks(); })->setText("&Workbooks");
    QMenu* spreadsheet = file->addMenu("S&preadsheet");
    spreadsheet->setObjectName("Spreadsheet1");
    // An action group is exclusive by default: checking one spreadsheet item unchecks the other.
    auto* spreadsheets = new QActionGroup(spreadsheet);
    for (const auto& [kind, name] :
         {std::pair{SpreadsheetChoice::Kind::builtin, "SpreadsheetBuiltin1"},
          std::pair{SpreadsheetChoice::Kind::calc, "SpreadsheetCalc1"}}) {
        // The init capture copies kind, because a C++17 lambda cannot capture a structured binding
        // by its plain name.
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
    menu_item(file, "Exit1", [this] { close(); });

    draw_workbooks(false);

    QMenu* help = menuBar()->addMenu(QString());
    help->setObjectName("HelpMenu");
    menu_item(help, "Help2", [this] { show_help(form_->helptopic, &pictures_, this); });
    menu_item(help, "Disclaimer1", [this] {
        Tdisclaimwindow disclaimer(this);
        disclaimer.exec();
    });
    menu_item(help, "About1", [this] {
        TAboutBox about(kProgramVersion, kReleaseDate, this);
        about.exec();
    });
}

void MainWindow::draw_menu() {
    const MainMenu& m = form_->menu;
    // An item whose work another part supplies stays disabled until it is supplied.
    const auto draw = [this](const NamedMenuItem& named, bool own) {
        // A name that build_menu did not register would yield a null pointer here, and the next
        // line dereferences it.
        QAction* item = menu_items_[named.name];
        item->setText(qs(named.state->caption));
        item->setVisible(named.state->visible);
        auto found = actions_.find(named.name);
        const bool has_work = own || (found != actions_.end() && found->second);
        item->setEnabled(named.state->enabled && has_work);
    };
    for (const NamedMenuItem& item : m.work_items()) draw(item, false);
    for (const NamedMenuItem& item : m.own_items()) draw(item, true);
    // The search stops at direct children to leave out the Spreadsheet1 submenu, whose parent is
    // the File menu. It would otherwise get the caption of HelpMenu, as does every menu not named
    // "File".
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        const MenuItemState& state = menu->objectName() == "File" ? m.File : m.HelpMenu;
        menu->setTitle(qs(state.caption));
        // The menu's action controls its entry in the bar; making the QMenu itself visible would
        // pop it up.
        menu->menuAction()->setVisible(state.visible);
    }
}

}  // namespace velmora
