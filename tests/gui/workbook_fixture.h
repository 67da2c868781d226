#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "gui/main_window.h"
#include "gui/workbooks_window.h"
#include "gui_test_support.h"
#include "shell/new_version.h"

namespace velmora::testing {

// A main window over an empty store, and workbook files written into a temporary folder.
class WorkbookWindowTest : public ::testing::Test {
  protected:
    WorkbookWindowTest() {
        settings.values[kVersionKey] = kProgramVersion;
        window = std::make_unique<MainWindow>(pictures, settings, browser);
        window->create({});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::string path(const char* name) const { return folder.filePath(name).toStdString(); }

    // Writes an .xlsx file with our writer: one sheet "plates" of `rows` from A1, numbers
    // where a cell converts.
    std::string write_workbook(const char* name,
                               const std::vector<std::vector<std::string>>& rows) const {
        WorkbookStore writer;
        Workbook& book = writer.new_workbook();
        book.rename_sheet(0, "plates");
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                book.sheet(0).set_value(static_cast<int>(c) + 1, static_cast<int>(r) + 1,
                                        cellvalue(rows[r][c]));
            }
        }
        const std::string file = path(name);
        writer.save_as_xlsx(book, file, {});
        return file;
    }

    // Drags files over a window (the main window unless told) and drops them; true when
    // the window took the drag.
    bool drop(const QStringList& files, QWidget* target = nullptr) {
        if (!target) target = window.get();
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return true;
    }

    WorkbooksWindow* workbooks_window() { return window->findChild<WorkbooksWindow*>(); }

    // The text the Workbooks window's grid shows in a cell ("B3").
    QString shown(int col, int row) {
        auto* view = workbooks_window()->findChild<QTableView*>("sheetView");
        return view->model()->index(row - 1, col - 1).data().toString();
    }

    QTemporaryDir folder;
    PictureWindows pictures;
    MemorySettings settings;
    RecordingBrowser browser;
    std::unique_ptr<MainWindow> window;
};

}  // namespace velmora::testing
