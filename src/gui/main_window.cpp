/*
 * Builds the main window and connects the form, the workbook store, the spreadsheet backends and
 * the RDML handlers to menus, buttons, dropped files and dialogs. User gestures mostly go through
 * act, which runs a handler inside the form, then repaints the parts named by a bit mask and shows
 * the workbooks window if the store has grown or shrunk. Input files are sorted by kind and passed
 * to the reader registered for that kind. The flag acting_ is shared by these paths: while a
 * handler runs, drops and closing are refused. After construction, create must run before the
 * window is used, and open_files follows once it is shown.
 */
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <filesystem>

#include "app/workbook_commands.h"
#include "engine/factor_interval.h"
#include "engine/number_text.h"
#include "engine/replaced_file.h"
#include "engine/text_util.h"
#include "gui/control_drawing.h"
#include "gui/info_windows.h"
#include "gui/rdml_windows.h"
#include "messages/rdml_import_messages.h"
#include "plots/report_html.h"
#include "plots/report_pdf.h"
#include "shell/new_version.h"

namespace velmora {
namespace {

// How many workbooks, sheets and stored cells the store holds: a handler that changes it
// opened a workbook or wrote into one.
using StoreShape = std::array<std::size_t, 3>;
// Builds a cheap fingerprint by counting, without comparing contents. Two workbooks with one sheet
// each, holding 10 and 5 cells, give {2, 2, 15}. Overwriting a cell that is already stored leaves
// the three numbers as they were, so such an edit does not count as a change.
StoreShape store_shape(const WorkbookStore& store) {
    StoreShape shape{static_cast<std::size_t>(store.workbook_count()), 0, 0};
    for (int b = 0; b < store.workbook_count(); ++b) {
        const Workbook& book = store.workbook(b);
        shape[1] += static_cast<std::size_t>(book.sheet_count());
        for (int i = 0; i < book.sheet_count(); ++i) shape[2] += book.sheet(i).cell_count();
    }
    return shape;
}

}  // namespace

// Falls back to the default address when the settings are unavailable, the entry is empty or its
// text does not parse. The constructor calls this in its initialiser list, so a malformed entry
// must not raise a SpreadsheetError there and keep the window from opening.
OfficeAddress office_address(const SettingsStore& settings) {
    const std::string text = settings.available() ? settings.value(kOfficeKey) : std::string();
    if (text.empty()) return OfficeAddress{};
    try {
        return OfficeAddress::parse(text);
    } catch (const SpreadsheetError&) {
        return OfficeAddress{};
    }
}

MainWindow::MainWindow(PictureWindows& pictures, SettingsStore& settings, WebBrowser& browser,
                       QWidget* parent)
    : QMainWindow(parent),
      pictures_(pictures),
      settings_(settings),
      browser_(browser),
      ui_(&pictures, this),
      calc_backend_(office_address(settings)),
      form_(std::make_unique<Tmainform>(ui_)),
      excel_view_(store_, this),
      excel_dialogs_(excel_view_, ui_),
      excel_(std::make_unique<ExcelHandlers>(*form_, spreadsheet_, excel_dialogs_)),
      export_(std::make_unique<ExportPages>(*form_, excel_->Excelcom)),
      rdml_(std::make_unique<RdmlHandlers>(*form_)),
      output_(std::make_unique<RdmlOutputHandlers>(*form_)) {
    setObjectName("mainform");
    setWindowTitle(kWindowCaption);
    setAcceptDrops(true);
    ui_.set_folders(&folders_);
    form_->recent_files = &recent_;
    readers_.set_reader(FileKind::workbook, [this](const std::vector<std::string>& files) {
        // Each file on its own: one that cannot be opened does not keep the others out.
        for (const std::string& file : files) {
            // The try block sits inside the loop: with three files of which the second fails, the
            // user sees one error box and the third is still read.
            try {
                read_workbook_file(file);
            } catch (const SpreadsheetError& error) {
                ui_.message_box(MessageKind::error, kApplicationTitle, error.what());
            }
        }
    });
    // The RDML files go to the handler as one list, not one at a time as the workbooks do.
    readers_.set_reader(FileKind::rdml, [this](const std::vector<std::string>& files) {
        rdml_->read_files(files);
    });
    // One analysis is the whole window's state: the first named is opened.
    readers_.set_reader(FileKind::analysis, [this](const std::vector<std::string>& files) {
        // analysis_ is assigned further down in this constructor. The lambda captures the window
        // and looks the pointer up when it runs, so it may be registered before the object exists.
        // front() needs a list with at least one file.
        analysis_->open_analysis(files.front());
    });

    form_->CheckVersion = [this] {
        velmora::CheckVersion(settings_, [this](const TNewVersionWarning& state) {
            NewVersionWarningDialog dialog(state, browser_, this);
            dialog.exec();
        });
    };
    // Redrawing is reached in two ways: from here with the mask the form reports, and from act
    // with the mask its caller names.
    form_->set_listener([this](unsigned mask) { redraw(mask); });
    // A call that the office leaves unanswered asks the user whether to wait on; the
    // window repaints meanwhile.
    calc_backend_.set_patience(
        office_question_interval,
        [this](std::chrono::seconds waited) { return ask_keep_waiting(ui_, waited); },
        [this] { ui_.processmessages(); });
    form_->short_date = [] {
        return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    };
    excel_->date_text = [](const CivilDate& date) {
        return QLocale::system()
            .toString(QDate(date.year, date.month, date.day), QLocale::ShortFormat)
            .toStdString();
    };
    // The actions are keyed by the same names that action_button looks up on a click. Reading and
    // adding share one function here, which picks its way by the chosen spreadsheet.
    actions_["ReaddatafromExcel1"] = [this] { read_from_workbook(); };
    actions_["AdddatafromExcel1"] = [this] { read_from_workbook(); };
    actions_["SavetoExcel1"] = [this] { excel_->SavetoExcel1Click(); };
    actions_["RatiosToExcelButton"] = [this] { excel_->RatiosToExcelButtonClick(); };
    // Both RDML read items run the same handler: the first file read starts a new table.
    actions_["ReadRDMLData1"] = [this] { rdml_->ReadRDMLData1Click(); };
    actions_["AddDataFromRDML1"] = [this] { rdml_->ReadRDMLData1Click(); };
    rdml_->choose_xml = [this](TChooseXMLForm& choice) {
        ChooseXmlDialog dialog(choice, this);
        ui_.exec_modal(dialog);
    };
    rdml_->progress = [this](const TRDML12* reader) { draw_progress(reader); };
    actions_["PrepareforRDMLOuput1"] = [this] { output_->CheckRDMLPreparationButtonClick(); };
    actions_["SavetoRDML111"] = [this] { output_->SavetoRDML111Click(); };
    actions_["SavetoRDML121"] = [this] { output_->SavetoRDML121Click(); };
    output_->progress = [this](const char* caption, int position, int count) {
        draw_save_progress(caption, position, count);
    };
    // The save dialog offers the active workbook's file, or its name for a new one.
    excel_->book_file = [this](const std::string& book) {
        // An office document is no file of the store's.
        if (spreadsheet_.chosen() == SpreadsheetChoice::Kind::calc) return std::string();
        // A name the store does not know gives an empty string, the same answer as for an office
        // document.
        const Workbook* open = store_.find_workbook(book);
        return open ? open->source_file() : std::string();
    };
    // Comes after excel_, rdml_ and export_ are built, because it is handed references to the
    // first two and a pointer to the third.
    analysis_ = std::make_unique<AnalysisCommands>(*form_, *excel_, *rdml_, export_.get(), store_);
    analysis_->spreadsheet = [this] {
        return std::string(spreadsheet_.chosen() == SpreadsheetChoice::Kind::calc
                               ? SpreadsheetChoice::calc_value
                               : SpreadsheetChoice::builtin_value);
    };
    // Any text other than the calc value selects the built-in store, so an unknown word in a saved
    // analysis still leads to a valid choice.
    analysis_->choose_spreadsheet = [this](const std::string& kind) {
        choose_spreadsheet(kind == SpreadsheetChoice::calc_value
                               ? SpreadsheetChoice::Kind::calc
                               : SpreadsheetChoice::Kind::builtin);
    };
    undo_ = std::make_unique<UndoHistory>(*form_, export_.get());
    output_->active_workbook_file = [this] {
        // With no active workbook the answer is empty; a workbook that has no source file yet is
        // given by its name instead.
        const Workbook* book = store_.active_workbook();
        if (!book) return std::string();
        return book->source_file().empty() ? book->name() : book->source_file();
    };

    upper_pages_ = new QTabWidget;
    upper_pages_->setObjectName("upper_pages");
    upper_pages_->addTab(build_definition_page(), QString());
    upper_pages_->addTab(build_selection_page(), QString());
    // Connected after both pages are added: QTabWidget emits currentChanged when its first tab
    // goes in, and that would run a handler while the window is still half built.
    connect(upper_pages_, &QTabWidget::currentChanged, this, [this](int page) {
        act(change_pages, [this, page] { form_->pages.select_upper_page(page); });
    });

    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName("splitter");
    splitter_->addWidget(upper_pages_);
    splitter_->addWidget(build_data_pages());
    // With stretch factors 0 and 1, extra height goes to the data pages below when the window
    // grows, while the upper pages keep theirs. Neither pane can be dragged shut.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);
    build_menu();
    show_folder_ = new QPushButton("Show in folder");
    show_folder_->setObjectName("showFolderButton");
    show_folder_->setFlat(true);
    // It reads as a link beside the message it belongs to.
    show_folder_->setCursor(Qt::PointingHandCursor);
    show_folder_->setStyleSheet(
        "QPushButton { color: palette(link); text-decoration: underline; border: none; "
        "padding: 0 6px; }");
    show_folder_->setVisible(false);
    // Opens the folder that holds the last written file, not the file itself. Nothing happens
    // while no file has been written.
    connect(show_folder_, &QPushButton::clicked, this, [this] {
        const QString file = qs(form_->written_file());
        if (!file.isEmpty()) {
            browser_.open_url(
                QUrl::fromLocalFile(QFileInfo(file).absolutePath()).toString().toStdString());
        }
    });
    statusBar()->addPermanentWidget(show_folder_);
    spreadsheet_status_ = new QLabel;
    spreadsheet_status_->setObjectName("spreadsheetStatus");
    statusBar()->addPermanentWidget(spreadsheet_status_);
    spreadsheet_.load(settings_);
    // Choosing the kind just loaded looks redundant, but it sets the preview store, the status
    // text and the menu ticks. The status label must exist by then, since choose_spreadsheet
    // writes into it.
    choose_spreadsheet(spreadsheet_.chosen());
    apply_settings();

    resize(1024, 740);
    // The two heights act as weights: 220 and 520 add up to the full 740, and QSplitter scales
    // them to the space left beside the menu and status bar, about 30 to 70 percent.
    splitter_->setSizes({220, 520});
    redraw(change_all);
}

// The body runs before the members are destroyed, and Qt deletes child widgets later still, in the
// base class. Whatever refers to the form or the store is therefore released here by hand; left to
// Qt, the workbooks window would outlive the store it refers to.
MainWindow::~MainWindow() {
    export_view_->detach();
    // The models refer to the presenter's tables: detach them before it goes.
    for (DataTableModel* model : models_) delete model;
    // The workbooks window refers to the store.
    delete workbooks_window_;
}

// Runs FormCreate through the form directly rather than through act, then starts the undo history
// afterwards, so that setting up the form is not itself a step to undo. The full redraw comes
// last, when the form has its starting values.
void MainWindow::create(const std::vector<std::string>& args) {
    form_->run([this, &args] { form_->FormCreate(args); });
    undo_->restart();
    ui_.reset_busy();
    redraw(change_all);
    // "velmora FILE.velmora" opens the analysis as "Open analysis…" does, once the window
    // is shown, so its boxes stand over it; the other files are read by open_files.
    std::vector<std::string> analyses;
    for (const std::string& file : command_line_files(args)) {
        if (file_kind(file) == FileKind::analysis) analyses.push_back(file);
    }
    if (!analyses.empty()) {
        // A zero timer fires once the event loop runs, which is after main has shown the window.
        // The list is captured by copy because the local vector is gone by then.
        QTimer::singleShot(0, this, [this, analyses] { read_files(analyses); });
    }
}

// The list is wrapped in one act, so several files lead to one closing redraw with every part of
// the window in its mask.
void MainWindow::read_files(const std::vector<std::string>& files) {
    act(change_all, [this, &files] { readers_.read(files, ui_); });
}

// Replaces the work behind a name, or adds it. The menu and buttons are drawn again because a
// button is enabled only while its name has work.
void MainWindow::set_action(const std::string& name, std::function<void()> work) {
    actions_[name] = std::move(work);
    draw_menu();
    draw_action_buttons();
}

// Runs the edit first and then reports the page as changed, both inside one act, so the form
// learns of the change after the new values are in place.
void MainWindow::edit_page(unsigned page, const std::function<void()>& edit) {
    act(page, [this, page, edit] {
        edit();
        form_->changed(page);
    });
}

// Runs a handler as one unit of work. Calls may nest: an inner call runs its handler and returns,
// and the outermost one resets the busy state and redraws, with its own source mask.
void MainWindow::act(unsigned source, const std::function<void()>& handler) {
    const bool nested = acting_;
    // Taken before the handler so the two shapes can be compared afterwards. Opening a workbook of
    // one sheet with 12 cells in an empty store turns {0, 0, 0} into {1, 1, 12}, which brings up
    // the workbooks window.
    const StoreShape before = store_shape(store_);
    acting_ = true;
    form_->run(handler);
    // Restores the earlier value instead of writing false: after a nested call the outer handler
    // is still running, and drops and closing must stay blocked.
    acting_ = nested;
    if (nested) return;
    ui_.reset_busy();
    redraw(source);
    // A handler that opened a workbook or wrote new cells or sheets shows them, as a
    // spreadsheet application shows what is written into it.
    draw_workbooks(store_shape(store_) != before);
}

void MainWindow::open_workbook(const std::string& path) {
    act(change_menu, [this, &path] { read_workbook_file(path); });
}

// Reads one workbook and adopts it into the store. A SpreadsheetError is not caught here; the
// workbook reader set up in the constructor catches it for each file and shows the message.
void MainWindow::read_workbook_file(const std::string& path) {
    // Read off the window's thread; the store changes only once the file is read.
    std::unique_ptr<Workbook> book;
    const std::string name = std::filesystem::path(path).filename().string();
    // A false result means the user cancelled: the store has not been touched, and only the status
    // text and menu change.
    if (!ui_.run_step("Opening " + name + "\u2026", [&] { book = store_.read_file(path); })) {
        form_->status = "opening " + name + " cancelled";
        form_->changed(change_menu);
        return;
    }
    // Ownership of the workbook moves to the store here; book is empty afterwards.
    note_opened_workbook(*form_, path, store_.adopt(std::move(book)));
}

void MainWindow::open_files(const std::vector<std::string>& args) {
    // Read as if chosen in their dialogs; a saved analysis is opened by create().
    std::vector<std::string> files;
    // The opposite filter to the one in create: an analysis named on the command line is skipped
    // here, so it is not opened twice.
    for (const std::string& file : command_line_files(args)) {
        if (file_kind(file) != FileKind::analysis) files.push_back(file);
    }
    if (!files.empty()) read_files(files);
}

void MainWindow::save_workbook(const std::string& path) {
    act(change_menu, [this, &path] {
        // The velmora:: prefix is needed because the member function of the same name hides the
        // free one. The written file is reported under the name xlsx_target derives from the path,
        // and not at all when saving returns false.
        if (velmora::save_workbook(store_, ui_, path)) {
            form_->report_written(xlsx_target(path), xlsx_target(path), false);
        }
    });
}

void MainWindow::read_from_workbook() {
    // The office's documents are read as they are; only the store may need a file first.
    if (spreadsheet_.chosen() == SpreadsheetChoice::Kind::calc) {
        excel_->ReaddatafromExcel1Click();
    } else {
        velmora::read_from_workbook(store_, ui_, *excel_);
    }
}

// Makes a choice take effect everywhere at once: the chosen kind, the saved setting, the preview,
// the status bar and the menu ticks. Changing just one of these would leave the others showing the
// old kind.
void MainWindow::choose_spreadsheet(SpreadsheetChoice::Kind kind) {
    spreadsheet_.choose(kind);
    spreadsheet_.save(settings_);
    const bool calc = kind == SpreadsheetChoice::Kind::calc;
    // The dialogs' view previews cells from the store; with the office chosen there is no store to
    // preview, so it gets a null pointer.
    excel_view_.set_preview_store(calc ? nullptr : &store_);
    QString status = qs(spreadsheet_.status_text());
    if (calc) {
        const OfficeAddress& address = calc_backend_.address();
        // Port 0 stands for a pipe connection. An address with port 2002 adds " on port 2002" to
        // the status; with port 0 the pipe's name is shown in quotes.
        status += address.port != 0 ? QString(" on port %1").arg(address.port)
                                    : QString(" on pipe \"%1\"").arg(qs(address.pipe));
    }
    spreadsheet_status_->setText(status);
    for (const auto& [item_kind, item] : spreadsheet_items_) item->setChecked(item_kind == kind);
}

// The window is created on first use and then kept, so its signals are connected once. Later calls
// refresh it, show it and bring it to the front.
WorkbooksWindow& MainWindow::show_workbooks() {
    if (!workbooks_window_) {
        workbooks_window_ = new WorkbooksWindow(store_, this);
        connect(workbooks_window_, &WorkbooksWindow::files_dropped, this,
                [this](const QStringList& files) {
                    // Messages can be processed while a handler is running, so a drop may arrive
                    // in the middle of one. It is ignored rather than started inside the other.
                    if (acting_) return;
                    std::vector<std::string> names;
                    for (const QString& file : files) names.push_back(file.toStdString());
                    read_files(names);
                });
        connect(workbooks_window_, &WorkbooksWindow::close_requested, this,
                [this](const QString& name) {
                    if (acting_) return;
                    act(change_menu, [this, &name] {
                        if (close_workbook(store_, ui_, name.toStdString()))
                            form_->status = "closed " + name.toStdString();
                    });
                });
    }
    workbooks_window_->refresh();
    workbooks_window_->show();
    workbooks_window_->raise();
    return *workbooks_window_;
}

// Opens the workbooks window when asked to; otherwise it refreshes one that is already visible and
// leaves a hidden or uncreated one alone. Closing it therefore holds until the store's shape
// changes again.
void MainWindow::draw_workbooks(bool show) {
    const bool open = store_.workbook_count() > 0;
    // Indexing the map with a name it lacks adds a null entry, which the condition then skips.
    if (QAction* save = menu_items_["SaveWorkbook1"]) save->setEnabled(open);
    if (show) {
        show_workbooks();
    } else if (workbooks_window_ && workbooks_window_->isVisible()) {
        workbooks_window_->refresh();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!acting_ && !readable_files(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList files = readable_files(event->mimeData());
    // Checked again although dragEnterEvent has tested the same things, because a handler may have
    // started between entering and dropping.
    if (acting_ || files.isEmpty()) return;
    event->acceptProposedAction();
    std::vector<std::string> names;
    for (const QString& file : files) names.push_back(file.toStdString());
    read_files(names);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing in the middle of a handler would take away the objects it is working on, so the
    // event is refused until it has finished.
    if (acting_) {
        event->ignore();
        return;
    }
    // Workbooks with unsaved changes are saved or discarded first; Cancel (or a failure)
    // keeps the window and everything in it.
    bool go_on = false;
    // go_on starts as false and is set only by the answer, so a handler that ends early keeps the
    // window open.
    act(change_menu, [this, &go_on] { go_on = confirm_exit(store_, ui_, *form_); });
    if (!go_on) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

FrozenTableView* MainWindow::add_table(const QString& name, const DataTable& table, int frozen) {
    return add_table_view(name, new DataTableModel(table), frozen);
}

FrozenTableView* MainWindow::add_table(const QString& name, const RatioTable& table, int frozen) {
    return add_table_view(name, new DataTableModel(table), frozen);
}

// A Qt view does not own its model, and the model is created without a parent. It is kept in
// models_, which draw_tables uses to refresh it and the destructor to delete it.
FrozenTableView* MainWindow::add_table_view(const QString& name, DataTableModel* model,
                                            int frozen) {
    auto* view = new FrozenTableView(frozen);
    view->setObjectName(name);
    models_.push_back(model);
    view->setModel(model);
    return view;
}

QPushButton* MainWindow::action_button(const std::string& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(qs(name));
    action_buttons_[name] = b;
    // The work is looked up by name at each click, not stored in the button, so set_action can
    // replace it later. A name without work does nothing.
    connect(b, &QPushButton::clicked, this, [this, name] {
        auto found = actions_.find(name);
        if (found != actions_.end() && found->second) act(change_all, found->second);
    });
    return b;
}

// Several bits may be set at once, and each one draws its own part. The pictures and the results
// mark are drawn whatever the mask, since they depend on the last calculation and not on a bit.
void MainWindow::redraw(unsigned mask) {
    if (mask & change_definition) draw_definition();
    if (mask & change_selection) draw_selection();
    if (mask & change_tables) draw_tables();
    if (mask & change_pages) draw_pages();
    if (mask & change_menu) draw_menu();
    if (mask & change_export) draw_export();
    if (mask & change_rdml) draw_rdml();
    draw_pictures();
    draw_results_mark();
}

void MainWindow::draw_pictures() {
    if (!pictures_page_) return;
    const LastCalculation& last = form_->last_calculation;
    // The number tells whether this calculation is already on the page. After number 3 was drawn,
    // number 4 draws new pictures, and further redraws with 4 leave them alone; 0 means there is
    // no calculation and clears the page.
    if (last.number != drawn_calculation_) {
        drawn_calculation_ = last.number;
        if (last.number == 0) {
            pictures_page_->clear();
        } else {
            pictures_page_->show_calculation(form_->model, last.corrected, last.sums,
                                             &form_->curve_record.curves);
        }
    }
    // An outdated calculation keeps its pictures, and the page is told that the definition has
    // moved on. The report item stays enabled; save_report then refuses with a message.
    if (last.number > 0 && !last.current) pictures_page_->definition_changed();
    if (QAction* report = menu_items_["SaveReport1"]) report->setEnabled(last.number > 0);
}

// Writes the pictures of the last calculation as HTML or PDF. It returns silently without a
// calculation or pictures, and insists on a current one so that the report matches the definition.
void MainWindow::save_report() {
    const LastCalculation& last = form_->last_calculation;
    if (last.number == 0 || !pictures_page_->has_pictures()) return;
    if (!last.current) {
        ui_.message_box(MessageKind::information, "Save report",
                        "The definition has changed since the last calculation: press "
                        "\"Calculate\" before you save the report.");
        return;
    }
    const std::optional<std::string> path =
        ui_.choose_save_file("Save report", "HTML report (*.html)|*.html|PDF report (*.pdf)|*.pdf",
                             "velmora_report.html");
    if (!path) return;
    plots::ReportContext context;
    context.input_files = form_->input_files;
    context.warnings = last.messages;
    context.program_version = kProgramVersion;
    context.date = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss t").toStdString();
    context.decimal_separator = decimal_separator();
    // Takes the seed from default-constructed options, so the report states the default seed.
    context.seed = IntervalOptions{}.seed;
    // The ending is compared without regard to case: "run.PDF" gives a PDF, while "run.html" and
    // plain "run" both give HTML.
    context.curve_analysis = curve_analysis_methods(form_->curve_record.totals);
    // A name ending in ".pdf" gets the PDF on the paper of the settings (the locale's
    // unless one was chosen), any other the page.
    const bool pdf = QString::fromStdString(*path).endsWith(".pdf", Qt::CaseInsensitive);
    const PaperChoice paper = paper_setting(settings_);
    const plots::Paper sheet = paper == PaperChoice::a4       ? plots::Paper::a4
                               : paper == PaperChoice::letter ? plots::Paper::letter
                                                              : plots::default_paper();
    const QByteArray bytes =
        pdf ? plots::report_pdf(pictures_page_->source(), context, pictures_page_->condition(),
                                sheet)
            : QByteArray::fromStdString(plots::report_html(pictures_page_->source(), context,
                                                           pictures_page_->condition()));
    try {
        // The size is passed explicitly because PDF data may contain zero bytes, which would cut
        // short a text read up to its terminator.
        replace_file_contents(*path, std::string_view(bytes.constData(), bytes.size()));
    } catch (const FileWriteError& error) {
        ui_.message_box(MessageKind::error, "Save report",
                        "The report could not be written to " + *path + ": " + error.reason());
        return;
    }
    form_->report_written(*path, *path, false);
    // This function does not wrap its work in act, so it flushes the form's changes itself after
    // reporting the file.
    form_->flush_changes();
}

// Draws the RDML buttons from their state first, then sets the enabled flag of all action buttons.
// The order matters: an RDML button whose state says enabled but whose name has no work ends up
// disabled.
void MainWindow::draw_action_buttons() {
    for (auto& [b, member] : rdml_buttons_) draw_button(b, form_->rdml_page.*member);
    for (auto& [name, b] : action_buttons_) {
        auto found = actions_.find(name);
        bool has_work = found != actions_.end() && found->second;
        // The init capture b = b is there because C++17 does not let a lambda capture a structured
        // binding directly.
        auto rdml = std::find_if(rdml_buttons_.begin(), rdml_buttons_.end(),
                                 [b = b](const auto& entry) { return entry.first == b; });
        bool enabled = rdml == rdml_buttons_.end() || (form_->rdml_page.*(rdml->second)).enabled;
        b->setEnabled(enabled && has_work);
    }
}

// Refreshes all models, whichever table changed, as the mask has a single bit for the tables.
void MainWindow::draw_tables() {
    for (DataTableModel* model : models_) model->refresh();
}

}  // namespace velmora
