/*
 * Feeds small tables through the real calculation into a pictures page and checks what a user
 * would meet there: charts, condition box, note, exported files, clipboard and tooltips. The tests
 * share a fixture whose model and page stay alive for one test, so a second calculation lands on a
 * page that already shows the first. Interval results arrive later through the event loop, so some
 * checks hold only before it turns and others only after. User actions are imitated by emitted
 * signals and sent mouse events.
 */
#include "gui/pictures_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGraphicsItem>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>

#include "../plots/planted_curves.h"
#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "support/table_rows.h"

namespace velmora {
namespace {

using plots::PictureKind;

// The page is declared last because its callbacks reach the other members through `this`: those
// are built before it and destroyed after it. Complaints are collected instead of shown, so a
// failed export can be checked without a dialog.
struct PageFixture : ::testing::Test {
    CorrectionModel model;
    std::vector<std::string> complaints;
    std::optional<std::string> answer;
    PicturesPage page{
        [this](const std::string&, const std::string&, const std::string&) { return answer; },
        [this](const std::string&, const std::string& text) { complaints.push_back(text); }};

    // Takes the data rows without their heading. The curves are passed on by address and the page
    // hands out that same address later, so the vector must outlive its use by the page. Null
    // means data without curves.
    void calculate(const std::vector<std::vector<std::string>>& rows,
                   const std::vector<AnalysedCurves>* curves = nullptr) {
        std::vector<std::vector<std::string>> table = rows;
        table.insert(table.begin(), {"plate", "sample", "N0"});
        testing::fill_table(model.data_table, table);
        // The model's column numbers lie one above the places in a row: "plate", first in the
        // heading, is column 2, "sample" is 3 and "N0" is 4.
        model.sessioncolumn = 2;
        model.conditioncolumn = 3;
        model.chosen_conditions = {"sample"};
        model.valuecolumn = 4;
        // A new table is split into its sessions anew, as after a read.
        model.splitneeded = true;
        const CalcOutcome outcome = model.calculate();
        // The sums are dereferenced in the next statement. A failure here leaves only this helper;
        // the calling test goes on.
        ASSERT_TRUE(outcome.sums.has_value());
        page.show_calculation(model, outcome.state == CalcState::corrected, *outcome.sums, curves);
    }
};

TEST_F(PageFixture, DrawsEveryPictureAfterACalculation) {
    calculate(
        {{"1", "a", "10"}, {"1", "b", "5"}, {"2", "a", "20"}, {"2", "b", "12"}, {"3", "a", "30"}});
    ASSERT_TRUE(page.has_pictures());
    for (PictureKind kind : {PictureKind::factors, PictureKind::before_after, PictureKind::ratios})
        EXPECT_FALSE(page.view(kind)->chart()->series().isEmpty());
    auto* bars =
        qobject_cast<QBarSeries*>(page.view(PictureKind::factors)->chart()->series().front());
    ASSERT_NE(bars, nullptr);
    // One bar for each session: the table has plates 1, 2 and 3.
    EXPECT_EQ(bars->barSets().front()->count(), 3);
    // The condition measured in most plates comes first and is shown.
    ASSERT_EQ(page.condition_box()->count(), 2);
    // Sample "a" stands in three plates and "b" in two, so "a" leads.
    EXPECT_EQ(page.condition_box()->currentData().toString(), "a");
    EXPECT_EQ(page.condition_box()->itemText(1), "b (2 sessions)");
    // The intervals come from their thread through the event loop: until then the note
    // says so; the report's source waits for them.
    EXPECT_EQ(page.note()->text().toStdString(), kComputingIntervalsNote);
    // This must come after the check of the computing note, because asking for the source waits
    // for the intervals and the note then changes.
    EXPECT_EQ(page.source().intervals->sessions.size(), 3u);
    EXPECT_TRUE(page.note()->text().contains("500 bootstrap rounds"));

    page.definition_changed();
    EXPECT_FALSE(page.condition_box()->isEnabled());
    EXPECT_TRUE(page.note()->text().contains("definition has changed"));
    page.clear();
    EXPECT_FALSE(page.has_pictures());
    EXPECT_EQ(page.condition_box()->count(), 0);
}

TEST_F(PageFixture, TheIntervalsOfTheNewestCalculationAreShown) {
    calculate({{"1", "a", "10"}, {"2", "a", "20"}});
    // The event loop does not turn between the two calls, so the first calculation's intervals can
    // still be outstanding when the second starts.
    calculate({{"1", "a", "10"}, {"2", "a", "20"}, {"3", "a", "40"}, {"4", "a", "5"}});
    // The macro turns the event loop while it polls, which lets the thread's result be delivered;
    // a plain comparison would look too early.
    QTRY_COMPARE(static_cast<int>(page.presenter().interval_state()),
                 static_cast<int>(IntervalState::ready));
    // The older result, had it come later, would have held two sessions.
    QApplication::processEvents();
    EXPECT_EQ(page.presenter().intervals().sessions.size(), 4u);
    EXPECT_TRUE(page.note()->text().contains("500 bootstrap rounds"));
}

TEST_F(PageFixture, ExportsAndCopies) {
    calculate({{"1", "a", "10"}, {"2", "a", "20"}});
    QTemporaryDir dir;
    const std::string png = dir.filePath("f.png").toStdString();
    const std::string svg = dir.filePath("f.svg").toStdString();
    // Each file written is told, for the status bar; a failed write is not.
    std::vector<std::string> written;
    page.written = [&](const std::string& path) { written.push_back(path); };
    // No format is passed: the path's suffix decides it, as the PNG signature and the SVG tag
    // checked below show.
    ASSERT_TRUE(page.export_picture(PictureKind::factors, png));
    ASSERT_TRUE(page.export_picture(PictureKind::ratios, svg));
    QFile png_file(QString::fromStdString(png));
    ASSERT_TRUE(png_file.open(QIODevice::ReadOnly));
    // The hex escape ends before "P", which is no hex digit, so the literal is the byte 0x89
    // followed by "PNG".
    EXPECT_TRUE(png_file.read(8).startsWith("\x89PNG"));
    QFile svg_file(QString::fromStdString(svg));
    ASSERT_TRUE(svg_file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg_file.readAll().contains("<svg"));
    EXPECT_TRUE(complaints.empty());

    // The folder does not exist, so the write fails: one complaint is added and the list of
    // written files keeps its two entries.
    EXPECT_FALSE(
        page.export_picture(PictureKind::factors, dir.filePath("no/such/dir/f.png").toStdString()));
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_NE(complaints[0].find("could not be written"), std::string::npos);
    EXPECT_EQ(written, (std::vector<std::string>{png, svg}));

    page.copy_picture(PictureKind::before_after);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard carries the picture twice, as an image and as SVG, so the receiving program
    // can take either.
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->data("image/svg+xml").contains("<svg"));
}

// The names of a chart's series that have one.
std::vector<std::string> series_names(QChart* chart) {
    std::vector<std::string> names;
    for (QAbstractSeries* series : chart->series()) {
        // Series without a name are passed over, so the lists compared below do not tell how many
        // unnamed curves a chart holds.
        if (!series->name().isEmpty()) names.push_back(series->name().toStdString());
    }
    return names;
}

TEST_F(PageFixture, CurvesOfAChosenTargetWithAChosenReaction) {
    const testing::PlantedTarget planted;
    // Both entries hold the same curves and differ only in the target's name, so the box gets two
    // targets.
    std::vector<AnalysedCurves> curves(2, planted.curves);
    curves[1].target = "B";
    calculate({{"1", "a", "10"}, {"2", "a", "20"}}, &curves);
    auto* tabs = page.findChild<QTabWidget*>("picturePages");
    ASSERT_NE(tabs, nullptr);
    // Stays -1 if no tab has this text, which the assertion after the loop catches. The index
    // remains usable later because the tab is hidden, not removed.
    int tab = -1;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == "Curves") tab = i;
    }
    ASSERT_GE(tab, 0);
    EXPECT_TRUE(tabs->isTabVisible(tab));
    QComboBox* targets = page.curves_target_box();
    QComboBox* reactions = page.curves_reaction_box();
    // The report made from the page draws the same curves.
    EXPECT_EQ(page.source().curves, &curves);
    ASSERT_EQ(targets->count(), 2);
    EXPECT_EQ(targets->itemText(1).toStdString(), "B, run 2");
    // "(none)" takes index 0 and six reactions follow, so index and reaction number agree: 2 is R2
    // and 5 is R5.
    ASSERT_EQ(reactions->count(), 7);
    EXPECT_EQ(reactions->itemText(0).toStdString(), "(none)");
    EXPECT_EQ(reactions->itemText(5).toStdString(), "R5 (no amplification)");
    const auto raw_names = [&] { return series_names(page.curves_view(false)->chart()); };
    EXPECT_EQ(raw_names(), (std::vector<std::string>{"left out (dashed)", "counted for the mean"}));
    // The corrected panel draws the window and the threshold.
    EXPECT_EQ(series_names(page.curves_view(true)->chart()),
              (std::vector<std::string>{"window of linearity", "threshold"}));

    // Choosing a reaction draws it on top with the baseline subtracted from it.
    reactions->setCurrentIndex(2);
    // Qt sends `activated` only for a user's choice, not for setCurrentIndex, so the test emits it
    // after the index is in place.
    emit reactions->activated(2);
    EXPECT_EQ(raw_names(), (std::vector<std::string>{"left out (dashed)", "counted for the mean",
                                                     "chosen", "its baseline"}));
    EXPECT_TRUE(page.curves_view(false)->chart()->title().contains("chosen: R2"));
    QTemporaryDir dir;
    const std::string svg = dir.filePath("c.svg").toStdString();
    ASSERT_TRUE(page.export_curves(svg));
    QFile file(QString::fromStdString(svg));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("Raw curves of A, run 2"));
    EXPECT_TRUE(bytes.contains("chosen: R2"));

    // Another target starts without a chosen reaction.
    targets->setCurrentIndex(1);
    emit targets->activated(1);
    EXPECT_EQ(reactions->currentIndex(), 0);
    EXPECT_EQ(raw_names().size(), 2u);

    // Data without analysed curves show no tab "Curves".
    calculate({{"1", "a", "10"}, {"2", "a", "20"}});
    EXPECT_FALSE(tabs->isTabVisible(tab));
    // The same path was written successfully above, so the refusal comes from the absent curves
    // and not from the file.
    EXPECT_FALSE(page.export_curves(svg));
    calculate({{"1", "a", "10"}, {"2", "a", "20"}}, &curves);
    EXPECT_TRUE(tabs->isTabVisible(tab));
    // Curves are showing again at this point, so hiding the tab and emptying the target box is the
    // work of clear().
    page.clear();
    EXPECT_FALSE(tabs->isTabVisible(tab));
    EXPECT_EQ(targets->count(), 0);
}

TEST_F(PageFixture, HoveringARatioCellTellsItsValueAndOrigin) {
    // Plates 1 and 3 meet only through plate 2: their ratio comes from round 1.
    calculate({{"1", "a", "10"}, {"2", "a", "20"}, {"2", "b", "10"}, {"3", "b", "40"}});
    QChartView* view = page.view(PictureKind::ratios);
    view->resize(600, 600);
    view->show();
    QApplication::processEvents();
    // Read only after the view is resized, shown and its events are processed, since the cell
    // positions below are computed from the laid-out plot area.
    const QRectF area = view->chart()->plotArea();
    // The cell of column session 3 in row session 1, which holds the ratio of session 1 to
    // session 3, then the diagonal of session 2. The value is the ratio table's number text.
    struct Case {
        QPointF at;
        std::string text;
    };
    // Three sessions split each side into thirds, and a cell's centre lies half a cell in. On an
    // area 300 wide, column 3 is centred at 300 * 2.5 / 3 = 250; y grows downwards, so row 1 is
    // centred at a sixth of the height. The ratio table counts from 0, so sessions 1 and 3 are
    // at(0, 2).
    const Case cases[] = {
        {{area.left() + area.width() * 2.5 / 3, area.top() + area.height() * 0.5 / 3},
         "1 / 3: " + float_to_text(model.ratios.at(0, 2)) + "\nsubstituted in round 1"},
        {{area.left() + area.width() * 1.5 / 3, area.top() + area.height() * 1.5 / 3},
         "2 / 2: 1\nthe session itself"},
    };
    for (const auto& c : cases) {
        // The point goes from chart to scene to viewport coordinates, which both the mouse event
        // and the item lookup expect.
        const QPoint pos = view->mapFromScene(view->chart()->mapToScene(c.at));
        QMouseEvent move(QEvent::MouseMove, QPointF(pos),
                         view->viewport()->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent returns after the event is handled, so the tooltip can be read at once.
        QApplication::sendEvent(view->viewport(), &move);
        QGraphicsItem* cells = nullptr;
        for (QGraphicsItem* item : view->items(pos)) {
            if (!item->toolTip().isEmpty()) cells = item;
        }
        ASSERT_NE(cells, nullptr) << c.text;
        EXPECT_EQ(cells->toolTip().toStdString(), c.text);
    }
}

}  // namespace
}  // namespace velmora
