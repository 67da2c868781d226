#pragma once

#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QTableView>
#include <QWidget>

#include "gui/sheet_model.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {

// The local files the window reads (workbooks, RDML files, analyses: app/recent_files.h)
// among dragged or dropped items.
QStringList readable_files(const QMimeData* data);

// The window "Workbooks": the workbooks open in the program, the sheets of the chosen one
// as tabs and the chosen sheet as a grid. Choosing a workbook or a sheet makes it the
// active one of the store, as clicking one does in a spreadsheet application, so the
// result tables are written where the user looks.
class WorkbooksWindow : public QWidget {
    Q_OBJECT

  public:
    explicit WorkbooksWindow(WorkbookStore& store, QWidget* parent = nullptr);

    // Takes the store's workbooks, sheets and cells again and shows the active workbook
    // and sheet. Call it after anything changed the store; until then the window must not
    // be painted, as its grid refers to the store's sheets.
    void refresh();

  signals:
    // Files the window reads were dropped on the window.
    void files_dropped(const QStringList& files);
    // "Close workbook" was pressed with the workbook of that name chosen.
    void close_requested(const QString& name);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Shows the store's active workbook and sheet.
    void show_active();

    WorkbookStore& store_;
    // The workbook and sheet the grid shows.
    QString shown_book_;
    QString shown_sheet_;
    QListWidget* books_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* file_ = nullptr;
    QTabBar* sheets_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* empty_ = nullptr;
    QTableView* view_ = nullptr;
    SheetModel* model_ = nullptr;
};

}  // namespace velmora
