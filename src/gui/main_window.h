#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis_commands.h"
#include "app/excel_handlers.h"
#include "app/export_page.h"
#include "app/main_presenter.h"
#include "app/rdml_handlers.h"
#include "app/rdml_output_page.h"
#include "app/settings_dialog.h"
#include "app/spreadsheet_choice.h"
#include "app/undo_history.h"
#include "calclink/calc_backend.h"
#include "gui/excel_dialog_views.h"
#include "gui/export_view.h"
#include "gui/frozen_table_view.h"
#include "gui/office_link.h"
#include "gui/pictures_page.h"
#include "gui/platform.h"
#include "gui/table_model.h"
#include "gui/workbooks_window.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {

class RdmlProgressWindow;

// The office address that the settings name, or the default pipe when they name none or
// one that is not valid.
OfficeAddress office_address(const SettingsStore& settings);

// The main window. It is passive: it draws the state of its presenter `Tmainform` and
// forwards every user action to the presenter's handlers through Tmainform::run. The
// widgets carry the names of the presenter's members as object names. Each page group is
// built and drawn in its own file, as src/app holds its presenter: definition_view.cpp,
// selection_view.cpp, data_pages_view.cpp, export_pages_view.cpp, rdml_pages_view.cpp and
// menus_view.cpp; this file's main_window.cpp holds the frame and the wiring.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    MainWindow(PictureWindows& pictures, SettingsStore& settings, WebBrowser& browser,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    Tmainform& form() { return *form_; }
    QtUserInterface& user_interface() { return ui_; }

    // Runs the presenter's FormCreate with the command-line arguments after the
    // program name, then draws everything.
    void create(const std::vector<std::string>& args);

    // Supplies the work behind a menu item or button that another part of the program
    // carries out, by the item's name (for example "ReaddatafromExcel1",
    // "CreateRDMLFileButton"). Items without work stay disabled.
    void set_action(const std::string& name, std::function<void()> work);

    // Draws the areas named by a mask of Change flags.
    void redraw(unsigned mask);

    // The workbooks open in the program, which the spreadsheet link reads and writes.
    WorkbookStore& workbooks() { return store_; }
    // Opens a workbook file (.xlsx, .ods, .csv) into the store and shows it in the window
    // "Workbooks"; a file that cannot be opened shows the store's message. Handlers that
    // write new cells or sheets into the store show the window as well.
    void open_workbook(const std::string& path);
    // Reads the files named on the command line, as a file manager passes them, through
    // read_files: workbooks opened, RDML files read as runs; a saved analysis is opened by
    // create(), and arguments of no kind of file (the option "x") are no files.
    void open_files(const std::vector<std::string>& args);
    // Saves the active workbook as an .xlsx file by the rules of velmora::save_workbook
    // (app/workbook_commands.h).
    void save_workbook(const std::string& path);
    // Reads files named outside a dialog (dropped, on the command line, from "Recent") as
    // if they were chosen in the dialog of their kind (app/recent_files.h).
    void read_files(const std::vector<std::string>& files);
    // The readers of read_files by kind; another part of the program adds its own.
    FileReaders& file_readers() { return readers_; }
    RecentFiles& recent_files() { return recent_; }
    // Shows the window "Workbooks" with the store's current contents.
    WorkbooksWindow& show_workbooks();
    // Lets every spreadsheet read, add, save and grid export go through the built-in
    // store or the running office, keeps the choice in the settings and shows it in the
    // status bar.
    void choose_spreadsheet(SpreadsheetChoice::Kind kind);
    SpreadsheetChoice& spreadsheet() { return spreadsheet_; }

  protected:
    // The window does not close while a handler runs (a close request can arrive while
    // a long operation repaints); it closes once the handler has ended.
    void closeEvent(QCloseEvent* event) override;
    // Workbook files dropped on the window are opened.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Runs a handler through the presenter and redraws the areas in `source`, so a
    // control the user changed shows the presenter's state again even when the
    // handler changed nothing. The busy cursor is always reset afterwards.
    void act(unsigned source, const std::function<void()>& handler);
    // Runs an edit of the page `page` through `act` and tells the form the page changed.
    void edit_page(unsigned page, const std::function<void()>& edit);

    QWidget* build_definition_page();
    QWidget* build_selection_page();
    QWidget* build_data_pages();
    // Shows or hides the stale-results mark; drawn after every change, since a change of
    // the definition, the selection or the tables may make the results stale.
    void draw_results_mark();
    QWidget* build_export_page();
    // "Save Results to RDML" with its pages "PCR Efficiency per Amplicon", "Tissue
    // Annotation" and "RDML Export".
    QWidget* build_rdml_page();
    // A button of the RDML page whose state the presenter keeps in `member`.
    QPushButton* rdml_button(const std::string& name, ControlState RdmlPage::*member);
    void build_menu();
    // A table page over one of the model's tables.
    FrozenTableView* add_table(const QString& name, const DataTable& table, int frozen);
    FrozenTableView* add_table(const QString& name, const RatioTable& table, int frozen);
    FrozenTableView* add_table_view(const QString& name, DataTableModel* model, int frozen);
    // A button of another part of the program, run through set_action.
    QPushButton* action_button(const std::string& name, const QString& caption);
    QAction* menu_item(QMenu* menu, const std::string& name,
                       const std::function<void()>& work = {});

    void draw_definition();
    void draw_selection();
    void draw_pages();
    void draw_menu();
    void draw_export();
    void draw_rdml();
    void draw_tables();
    void draw_action_buttons();
    // The progress window of the RDML reader: shown with the reader's bar, redrawn as the
    // bar moves, released when `reader` is null.
    void draw_progress(const TRDML12* reader);
    // The progress window of the RDML writers: shown with `caption`, redrawn as the
    // reactions are written, released when `caption` is null.
    void draw_save_progress(const char* caption, int position, int count);
    // Opens a workbook file into the store (read off the window's thread) and notes it as
    // velmora::note_opened_workbook does; throws SpreadsheetError for a file it cannot open.
    void read_workbook_file(const std::string& path);
    // Fills "File > Recent" from the list of recent files, each time it opens (never while
    // one of its items runs, which would delete the item under its own signal).
    void draw_recent();
    // Shows "Show in folder" while the status bar tells of a file written.
    void draw_written();
    // "&Read data from Excel" and "&Add data from Excel" through velmora::read_from_workbook.
    void read_from_workbook();
    // Enables the workbook items of "&File" and redraws the window "Workbooks"; `show`
    // shows it first.
    void draw_workbooks(bool show);
    // Draws the page "Pictures" anew after a calculation, marks it when the definition
    // changed since, and clears it for a new data table.
    void draw_pictures();
    // "Save report...": the HTML report of the last calculation into a chosen file.
    void save_report();
    // "&Edit > &Settings...": the dialog "Settings"; what it writes applies at once.
    void show_settings();
    // Applies the office address, the threads and (before any data were read) the
    // missing-value code of the settings; at start and after the dialog.
    void apply_settings();

    PictureWindows& pictures_;
    SettingsStore& settings_;
    WebBrowser& browser_;
    // The recent files and the folders of the file dialogs, kept in the settings.
    RecentFiles recent_{settings_};
    LastFolders folders_{settings_};
    FileReaders readers_;
    QMenu* recent_menu_ = nullptr;
    QPushButton* show_folder_ = nullptr;
    QtUserInterface ui_;
    WorkbookStore store_;
    StoreBackend backend_{store_};
    // The running office, at the address the settings name ("office": a pipe name or a
    // port), and the choice between it and the store that the link drives.
    LoadedCalcBackend calc_backend_;
    SpreadsheetChoice spreadsheet_{backend_, calc_backend_};
    QLabel* spreadsheet_status_ = nullptr;
    std::map<SpreadsheetChoice::Kind, QAction*> spreadsheet_items_;
    std::unique_ptr<Tmainform> form_;
    // The spreadsheet link: its dialogs over the store and the window's handlers.
    QtExcelDialogView excel_view_;
    ExcelDialogPresenters excel_dialogs_;
    std::unique_ptr<ExcelHandlers> excel_;
    // The sub-pages of "export options", which write through the window's link.
    std::unique_ptr<ExportPages> export_;
    // The RDML import handlers. Declared after `form_`, they go first and take their Cq
    // step out of the presenter.
    std::unique_ptr<RdmlHandlers> rdml_;
    // The RDML output handlers; they take the output checks of the RDML reads.
    std::unique_ptr<RdmlOutputHandlers> output_;
    // "Save analysis…" and "Open analysis…", and the undo history of "&Edit" (made by
    // create(), after the window's first state). Declared after the parts they work on.
    std::unique_ptr<AnalysisCommands> analysis_;
    std::unique_ptr<UndoHistory> undo_;
    // The progress window while the RDML reader runs, and the time since the window
    // last handled its pending events.
    RdmlProgressWindow* progress_window_ = nullptr;
    QElapsedTimer progress_pump_;
    // Created when first shown.
    WorkbooksWindow* workbooks_window_ = nullptr;

    // A handler started by act() is running.
    bool acting_ = false;
    std::map<std::string, std::function<void()>> actions_;
    std::map<std::string, QAction*> menu_items_;
    std::map<std::string, QPushButton*> action_buttons_;
    std::vector<DataTableModel*> models_;

    QTabWidget* upper_pages_ = nullptr;
    QTabWidget* PageControl_data_ = nullptr;
    // Above the lower pages: the mark of results that belong to an earlier definition.
    QLabel* results_mark_ = nullptr;
    PicturesPage* pictures_page_ = nullptr;
    int drawn_calculation_ = 0;  // LastCalculation::number of the pictures shown
    QSplitter* splitter_ = nullptr;

    // Definition page.
    QComboBox* sessionchoice_ = nullptr;
    QComboBox* conditchoice_ = nullptr;
    QComboBox* valuechoice_ = nullptr;
    QLineEdit* misval_ = nullptr;
    QLabel* conditionLabel_ = nullptr;
    QListWidget* conditionsListBox_ = nullptr;
    QPushButton* removeconditionButton_ = nullptr;
    QPushButton* choose_calc_button_ = nullptr;

    // Selection page.
    QComboBox* selvariable_ = nullptr;
    QComboBox* operator_ = nullptr;
    QComboBox* selvalue_ = nullptr;
    QListWidget* selstrings_ = nullptr;
    QPushButton* addBut_ = nullptr;
    QPushButton* removebut_ = nullptr;
    QPushButton* clearBut_ = nullptr;
    QGroupBox* applytoall_box_ = nullptr;
    QButtonGroup* applytoall_ = nullptr;
    QPushButton* showalltabsButton_ = nullptr;

    // Data pages.
    FrozenTableView* inputgrid_ = nullptr;

    // Export page.
    ExportPagesView* export_view_ = nullptr;

    // RDML page.
    QLineEdit* ExperimentEdit_ = nullptr;
    QComboBox* DyeStrCB_ = nullptr;
    std::vector<std::pair<QComboBox*, ComboState RdmlPage::*>> rdml_combos_;
    QWidget* MeanCalcListBoxesPanel_ = nullptr;
    QLabel* AnnotationLabel_ = nullptr;
    QListWidget* AnnotationsLB_ = nullptr;
    // The page "PCR Efficiency per Amplicon": the column choices beside the amplicon table,
    // which takes the whole width while the choices are hidden.
    QHBoxLayout* efficiency_layout_ = nullptr;
    QTabWidget* RDMLPageControl_ = nullptr;
    QTabWidget* TissuePageControl_ = nullptr;
    QButtonGroup* RDMLversionRG_ = nullptr;
    std::vector<std::pair<QPushButton*, ControlState RdmlPage::*>> rdml_buttons_;
};

}  // namespace velmora
