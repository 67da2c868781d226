/*
 * Keeps a list of workbooks, a row of sheet tabs and a grid in step with the active workbook and
 * sheet of the store. A click in the list or the tabs first activates the choice in the store, and
 * show_active() then reads it back, so the store decides what is shown. refresh() rebuilds the
 * list and calls show_active() too. Both block the signals of the list and the tabs while they
 * fill them, so that only the user's choices reach the store. Dropped files and the wish to close
 * a workbook leave the window as signals.
 */
#include "gui/workbooks_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/recent_files.h"
#include "gui/control_drawing.h"
#include "gui/frozen_table_view.h"
#include "gui/number_elide.h"

namespace velmora {

// Keeps the order of the URLs and drops those that are not local files or whose kind file_kind()
// does not know. Null data gives an empty list, so both drag handlers can pass on what the event
// holds.
QStringList readable_files(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && file_kind(url.toLocalFile().toStdString())) {
            files << url.toLocalFile();
        }
    }
    return files;
}

WorkbooksWindow::WorkbooksWindow(WorkbookStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store) {
    setObjectName("workbooksWindow");
    setWindowTitle("Workbooks");
    setAcceptDrops(true);

    books_ = new QListWidget;
    books_->setObjectName("workbooksList");
    file_ = new QLabel;
    file_->setObjectName("workbookFile");
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sheets_ = new QTabBar;
    sheets_->setObjectName("sheetTabs");
    sheets_->setShape(QTabBar::RoundedSouth);
    sheets_->setExpanding(false);
    sheets_->setDocumentMode(true);

    model_ = new SheetModel(store_, this);
    view_ = new QTableView;
    view_->setObjectName("sheetView");
    view_->setModel(model_);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setDefaultSectionSize(90);
    tab_leaves_table(view_);
    // Numbers too wide for a column keep their significant digits.
    view_->setItemDelegate(new NumberDelegate(view_));

    empty_ = new QLabel(
        "No workbook is open. Open one with \"Open workbook...\" in the File menu, or drop a "
        ".xlsx, .ods or .csv file here or on the main window.");
    empty_->setObjectName("workbooksEmpty");
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);

    auto* sheet_part = new QWidget;
    auto* sheet_layout = new QVBoxLayout(sheet_part);
    sheet_layout->setContentsMargins(0, 0, 0, 0);
    sheet_layout->setSpacing(0);
    sheet_layout->addWidget(file_);
    sheet_layout->addWidget(view_, 1);
    sheet_layout->addWidget(sheets_);

    close_ = new QPushButton("&Close workbook");
    close_->setObjectName("closeWorkbookButton");
    close_->setToolTip("Closes the chosen workbook; changes not saved are asked about first.");
    connect(close_, &QPushButton::clicked, this, [this] {
        // A list row is also the store's workbook index, as refresh() adds one item per workbook
        // in store order. The test covers a list without a current row (-1) and a store that has
        // shrunk since the last refresh. The window only asks for the closing; the receiver of the
        // signal has to do it.
        const int row = books_->currentRow();
        if (row >= 0 && row < store_.workbook_count()) {
            emit close_requested(qs(store_.workbook(row).name()));
        }
    });
    auto* book_part = new QWidget;
    auto* book_layout = new QVBoxLayout(book_part);
    book_layout->setContentsMargins(0, 0, 0, 0);
    book_layout->addWidget(books_, 1);
    book_layout->addWidget(close_);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(book_part);
    splitter->addWidget(sheet_part);
    // Extra width goes to the sheet, while the list of workbooks keeps its own.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 720});
    splitter->setChildrenCollapsible(false);

    pages_ = new QStackedWidget;
    // show_active() picks the pages by number: 0 is the note that no workbook is open, 1 the list
    // with the sheet.
    pages_->addWidget(empty_);
    pages_->addWidget(splitter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);

    connect(books_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 comes when the list loses its current item, and must not reach the store.
        if (row < 0 || row >= store_.workbook_count()) return;
        store_.activate_workbook(store_.workbook(row).name());
        show_active();
    });
    connect(sheets_, &QTabBar::currentChanged, this, [this](int index) {
        Workbook* book = store_.active_workbook();
        if (!book || index < 0 || index >= book->sheet_count()) return;
        book->activate_sheet(book->sheet(index).name());
        show_active();
    });

    resize(900, 560);
    // Comes last, since it fills the widgets and the model created above.
    refresh();
}

void WorkbooksWindow::refresh() {
    // Rewriting the sheet shown keeps the user's place in it.
    const QString shown_book = shown_book_;
    // These copies are taken before show_active() overwrites the members; compared afterwards, the
    // members would match the active sheet even when another one had been shown.
    const QString shown_sheet = shown_sheet_;
    const int top = view_->verticalScrollBar()->value();
    const int left = view_->horizontalScrollBar()->value();
    {
        // Clearing the list can change its current row, which would run the slot that activates a
        // workbook. The block ends before show_active(), which chooses the row again under a
        // blocker of its own.
        QSignalBlocker block(books_);
        books_->clear();
        for (int i = 0; i < store_.workbook_count(); ++i) {
            const Workbook& book = store_.workbook(i);
            // A workbook with changes no file holds is marked as editors mark it.
            auto* item =
                new QListWidgetItem(qs(book.name()) + (book.modified() ? " *" : ""), books_);
            QString tip =
                book.source_file().empty() ? QString("not saved") : qs(book.source_file());
            if (book.modified()) tip += " (changes not saved)";
            item->setToolTip(tip);
            if (book.modified()) {
                QFont font = item->font();
                font.setItalic(true);
                item->setFont(font);
            }
        }
    }
    show_active();
    Workbook* book = store_.active_workbook();
    // The old scroll position is restored only when the same sheet of the same workbook is still
    // shown; for another one it would mean nothing.
    if (book && qs(book->name()) == shown_book && qs(book->active_sheet().name()) == shown_sheet) {
        view_->verticalScrollBar()->setValue(top);
        view_->horizontalScrollBar()->setValue(left);
    }
}

void WorkbooksWindow::show_active() {
    Workbook* book = store_.active_workbook();
    pages_->setCurrentIndex(book ? 1 : 0);
    if (!book) {
        // Removing tabs one by one moves the current index, and the blocker keeps that from the
        // slot of the tabs.
        QSignalBlocker block(sheets_);
        while (sheets_->count() > 0) sheets_->removeTab(0);
        model_->set_sheet({}, {});
        // With the name forgotten, the next workbook shown counts as another one and gets its
        // columns fitted, even if it has the same name as the last.
        shown_book_.clear();
        return;
    }
    {
        QSignalBlocker block(books_);
        // Without the blocker, setting the row would emit currentRowChanged and so lead back into
        // this method.
        books_->setCurrentRow(store_.active_workbook_index());
    }
    file_->setText(book->source_file().empty() ? QString("%1 (not saved)").arg(qs(book->name()))
                                               : qs(book->source_file()));
    {
        // Tabs are reused: going from 3 sheets to 2 removes the last tab and renames the others.
        // The blocker matters when tabs are added to an empty bar, since QTabBar makes the first
        // one current by itself and the slot would then activate sheet 0 in the store.
        QSignalBlocker block(sheets_);
        while (sheets_->count() > book->sheet_count()) sheets_->removeTab(sheets_->count() - 1);
        for (int i = 0; i < book->sheet_count(); ++i) {
            if (i < sheets_->count()) {
                sheets_->setTabText(i, qs(book->sheet(i).name()));
            } else {
                sheets_->addTab(qs(book->sheet(i).name()));
            }
        }
        sheets_->setCurrentIndex(book->active_sheet_index());
    }
    // Has to be worked out before the two members take the new names below.
    const bool other =
        shown_book_ != qs(book->name()) || shown_sheet_ != qs(book->active_sheet().name());
    shown_book_ = qs(book->name());
    shown_sheet_ = qs(book->active_sheet().name());
    // The model must hold the new sheet before fit_sheet_columns() measures the contents.
    model_->set_sheet(book->name(), book->active_sheet().name());
    // Another sheet gets its columns fitted; the one shown keeps the user's widths.
    if (other) fit_sheet_columns(view_);
}

void WorkbooksWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here brings no drop event, so the cursor already tells the user
    // that none of the files can be read.
    if (!readable_files(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void WorkbooksWindow::dropEvent(QDropEvent* event) {
    const QStringList files = readable_files(event->mimeData());
    // One readable file is enough for the drop; the others are left out of the signal.
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    emit files_dropped(files);
}

}  // namespace velmora
