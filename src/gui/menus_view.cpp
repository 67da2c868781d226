#include <QFileDialog>
#include <QMenuBar>

#include "app/workbook_commands.h"
#include "gui/control_drawing.h"
#include "gui/info_windows.h"
#include "gui/main_window.h"

namespace velmora {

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
    file->addSeparator();
    for (const char* name :
         {"ReaddatafromExcel1", "AdddatafromExcel1", "SavetoExcel1", "PrepareforRDMLOuput1",
          "ReadRDMLData1", "AddDataFromRDML1", "SavetoRDML111", "SavetoRDML121"}) {
        menu_item(file, name);
    }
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
    const std::pair<const char*, const MenuItemState*> items[] = {
        {"ReaddatafromExcel1", &m.ReaddatafromExcel1},
        {"AdddatafromExcel1", &m.AdddatafromExcel1},
        {"SavetoExcel1", &m.SavetoExcel1},
        {"PrepareforRDMLOuput1", &m.PrepareforRDMLOuput1},
        {"ReadRDMLData1", &m.ReadRDMLData1},
        {"AddDataFromRDML1", &m.AddDataFromRDML1},
        {"SavetoRDML111", &m.SavetoRDML111},
        {"SavetoRDML121", &m.SavetoRDML121},
        {"Exit1", &m.Exit1},
        {"Help2", &m.Help2},
        {"Disclaimer1", &m.Disclaimer1},
        {"About1", &m.About1},
    };
    const bool own[] = {false, false, false, false, false, false,
                        false, false, true,  true,  true,  true};
    for (size_t i = 0; i < std::size(items); ++i) {
        QAction* item = menu_items_[items[i].first];
        const MenuItemState& state = *items[i].second;
        item->setText(qs(state.caption));
        item->setVisible(state.visible);
        auto found = actions_.find(items[i].first);
        bool has_work = own[i] || (found != actions_.end() && found->second);
        item->setEnabled(state.enabled && has_work);
    }
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        const MenuItemState& state = menu->objectName() == "File" ? m.File : m.HelpMenu;
        menu->setTitle(qs(state.caption));
        menu->menuAction()->setVisible(state.visible);
    }
}

}  // namespace velmora
