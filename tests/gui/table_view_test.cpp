#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "gui/frozen_table_view.h"
#include "gui/number_elide.h"
#include "gui/table_model.h"

namespace velmora {
namespace {

// DataTable takes the column before the row, in its constructor as in set_cell, while the literal
// is written row by row: cells[r][c] therefore goes to (c, r). Row 0 holds the headers.
DataTable small_table() {
    DataTable t(4, 3);
    const char* cells[3][4] = {
        {"case", "included", "plate", "Cq"}, {"1", "1", "A", "20.5"}, {"2", "0", "B", "21.25"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) t.set_cell(c, r, cells[r][c]);
    }
    return t;
}

TEST(DataTableModelTest, HeaderRowBecomesTheHeaderAndDataRowsTheRows) {
    DataTable table = small_table();
    DataTableModel model(table);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Cq");
    // Row labels count from 1: model row 1, the second data row, is labelled 2.
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toInt(), 2);
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "A");
    EXPECT_EQ(model.data(model.index(1, 3)).toString(), "21.25");
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST(DataTableModelTest, FollowsTheTableAfterRefresh) {
    DataTable table = small_table();
    DataTableModel model(table);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    table.append_column("r_Cq");
    // Table row 2 is model row 1, because the headers take table row 0.
    table.set_cell(4, 2, "10.6");
    model.refresh();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "r_Cq");
    EXPECT_EQ(model.data(model.index(1, 4)).toString(), "10.6");

    // A table with only a header row has no rows; an empty one neither columns.
    table.set_row_count(1);
    model.refresh();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 5);
    table.resize(0, 0);
    model.refresh();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal).isValid());
}

TEST(FrozenTableViewTest, FirstColumnsStayWhileTheOthersScroll) {
    DataTable table(30, 50);
    for (int c = 0; c < 30; ++c) {
        for (int r = 0; r < 50; ++r) table.set_cell(c, r, std::to_string(c * 100 + r));
    }
    DataTableModel model(table);
    FrozenTableView view(2);
    view.setModel(&model);
    // Thirty columns of 75 pixels need 2250, far more than 600, so there is something to scroll.
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTableView* frozen = view.frozen_view();
    EXPECT_TRUE(frozen->isVisible());
    for (int c = 0; c < 30; ++c) {
        EXPECT_EQ(view.columnWidth(c), kColumnWidth);
        EXPECT_EQ(frozen->isColumnHidden(c), c >= 2);
    }
    EXPECT_EQ(frozen->width(), 2 * kColumnWidth);
    EXPECT_EQ(frozen->x(), view.frameWidth());

    // Scrolling moves the main view but not the frozen columns; rows scroll together.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(20);
    // Without this check a scroll range of zero would let the next one pass although nothing had
    // moved.
    EXPECT_GT(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(frozen->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(frozen->verticalScrollBar()->value(), 20);
    // One shared selection model keeps the selection and the current cell the same in both views.
    EXPECT_EQ(frozen->selectionModel(), view.selectionModel());
}

TEST(NumberElideTest, NumbersLoseMantissaDigitsNeverTheirExponent) {
    const QFontMetrics metrics(QApplication::font());
    const QString ellipsis(QChar(0x2026));
    struct Case {
        QString text;
        QString room;  // the width of this text is the room given
        QString shown;
    };
    const Case cases[] = {
        {"20.5", "20.5", "20.5"},
        {"1.23456789012345E-7", "1.2345" + ellipsis + "E-7", "1.2345" + ellipsis + "E-7"},
        {"-9.87654321E20", "-9.8" + ellipsis + "E20", "-9.8" + ellipsis + "E20"},
        {"1.5E-7", "1E-7", "1E-7"},
        {"12345678,9012346", "12345678,9" + ellipsis, "12345678,9" + ellipsis},
        // A number whose significant digits a plain cut would lose shows them in
        // scientific form, never as "0.00…".
        {"0.00001", "1.0E-5", "1.0E-5"},
        {"0.0000123456", "1.23" + ellipsis + "E-5", "1.23" + ellipsis + "E-5"},
        {"-0,000987654", "-9,87" + ellipsis + "E-4", "-9,87" + ellipsis + "E-4"},
        {"123456789012345", "1.2" + ellipsis + "E14", "1.2" + ellipsis + "E14"},
        {"123000000", "1.23E8", "1.23E8"},
        // Where the plain cut keeps more digits it stays.
        {"12345.678", "12345.6" + ellipsis, "12345.6" + ellipsis},
        {"0.1234567", "0.123" + ellipsis, "0.123" + ellipsis},
        // A zero has no digit to keep; a column narrower than one digit and its
        // exponent shows marks.
        {"0.000000", "0" + ellipsis, "0" + ellipsis},
        {"123456789012345", "12", "###"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const int room = metrics.horizontalAdvance(c.room);
        const QString shown = elide_number(c.text, metrics, room);
        if (c.shown == "###") {
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.count('#'), shown.size());
        } else {
            EXPECT_EQ(shown, c.shown);
        }
        EXPECT_LE(metrics.horizontalAdvance(shown), room);
    }
    // Other texts end in an ellipsis.
    const QString text = "liver and kidney";
    EXPECT_TRUE(
        elide_number(text, metrics, metrics.horizontalAdvance("liver a")).endsWith(ellipsis));
}

TEST(ResultDigitsTest, NumbersRoundToSignificantDigitsAndTheTooltipKeepsThemAll) {
    const struct {
        const char* text;
        const char* shown;  // empty: no number to round, shown as it is
    } cases[] = {
        {"1.23456789012345", "1.23457"},
        {"0.000012345678901", "0.0000123457"},
        {"0.0000012345678901", "1.23457E-6"},
        {"123456.789", "123457"},
        {"999999.7", "1000000"},
        {"2.5", "2.5"},
        {"1.5E-7", "1.5E-7"},
        {"12", ""},          // whole numbers stay: session names, counts
        {"1001234567", ""},  // a session named by a long number
        {"product", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rounded_number_text(c.text, 6).toStdString(), c.shown);
    }
    // In the model only the chosen columns round; the tooltip holds every digit.
    DataTable table(2, 3);
    const char* cells[3][2] = {{"session", "N0"}, {"1.23456789", "1.23456789"}, {"2", "0.5"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) table.set_cell(c, r, cells[r][c]);
    }
    DataTableModel model(table);
    model.show_significant_digits(6, [](int col) { return col == 1; });
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "1.23456789");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1.23457");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::ToolTipRole).toString(), "1.23456789");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "0.5");
}

TEST(FrozenTableViewTest, TabLeavesTheTableAndCtrlTabMovesWithinIt) {
    DataTable table = small_table();
    DataTableModel model(table);
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* view = new FrozenTableView(2, &window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    layout->addWidget(after);
    view->setModel(&model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    view->setFocus();
    view->setCurrentIndex(model.index(0, 3));
    ASSERT_TRUE(view->hasFocus());

    // Ctrl+Tab goes on to the next cell, past the row's end to the next row, and
    // Ctrl+Shift+Tab back; the focus stays.
    QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex(), model.index(1, 0));
    QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex(), model.index(1, 1));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->currentIndex(), model.index(1, 0));
    EXPECT_TRUE(view->hasFocus());

    // Tab leaves for the next control, Shift+Tab comes back and leaves for the one before.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
}

TEST(FrozenTableViewTest, FittedColumnsTakeTheirWidestTextAlsoWhileHidden) {
    DataTable table(3, 3);
    const char* cells[3][3] = {{"correction", "condition", "selection criteria"},
                               {"1", " tissueID ampliconID", ""},
                               {"2", "", "subject <> IPC and treatment = control"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) table.set_cell(c, r, cells[r][c]);
    }
    DataTableModel model(table);
    FrozenTableView view(0);  // never shown, as a page not yet selected
    view.setModel(&model);
    view.fit_columns_to_contents();
    const QFontMetrics metrics = view.fontMetrics();
    EXPECT_EQ(view.columnWidth(0),
              std::max(kColumnWidth, view.horizontalHeader()->sectionSizeHint(0)));
    EXPECT_GT(view.columnWidth(1), metrics.horizontalAdvance(" tissueID ampliconID"));
    EXPECT_GT(view.columnWidth(2), metrics.horizontalAdvance(cells[2][2]));
    EXPECT_GE(view.columnWidth(2), view.horizontalHeader()->sectionSizeHint(2));

    // A longer text after a change widens its column; the header row's sizes follow.
    table.set_cell(0, 1, "a correction named at length");
    model.refresh();
    EXPECT_GT(view.columnWidth(0), metrics.horizontalAdvance("a correction named at length"));
}

TEST(FrozenTableViewTest, ColumnsKeepTheWidthTheUserGaveThem) {
    DataTable table = small_table();
    DataTableModel model(table);
    FrozenTableView view(2);
    view.setModel(&model);
    EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);
    view.horizontalHeader()->resizeSection(3, 140);
    // Column 0 is a frozen one: a width set in the main view's header must reach the frozen view
    // too.
    view.horizontalHeader()->resizeSection(0, 40);
    // The table gains a column: the old ones keep their widths, the new one starts at 75.
    table.append_column("r_Cq");
    model.refresh();
    EXPECT_EQ(view.columnWidth(3), 140);
    EXPECT_EQ(view.columnWidth(0), 40);
    EXPECT_EQ(view.frozen_view()->columnWidth(0), 40);
    EXPECT_EQ(view.columnWidth(4), kColumnWidth);
    // A new, smaller table starts over.
    table.resize(3, 2);
    model.refresh();
    EXPECT_EQ(view.columnWidth(0), kColumnWidth);
}

TEST(FrozenTableViewTest, AMillionRowsShowAndScrollAtOnce) {
    DataTable table(6, 1000001);
    for (int c = 0; c < 6; ++c) table.set_cell(c, 0, "h" + std::to_string(c));
    for (int r = 1; r < table.row_count(); ++r) table.set_cell(0, r, std::to_string(r));
    DataTableModel model(table);
    FrozenTableView view(2);
    QElapsedTimer clock;
    // Started after the table is filled, so that only the view's work is timed.
    clock.start();
    view.setModel(&model);
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.scrollToBottom();
    // Handles the pending layout and paint events, so their cost is part of the measured time.
    QApplication::processEvents();
    qint64 elapsed = clock.elapsed();
    RecordProperty("million_rows_ms", static_cast<int>(elapsed));
    EXPECT_EQ(model.rowCount(), 1000000);
    // The point lies 5 pixels above the lower edge and, at x = 200, right of the 150 pixels of
    // frozen columns. Rows count from 0, so the last is 999999.
    EXPECT_EQ(view.indexAt(QPoint(200, view.viewport()->height() - 5)).row(), 999999);
    // Far below what measuring every row would need.
    EXPECT_LT(elapsed, 3000);
}

}  // namespace
}  // namespace velmora
