/*
 * Builds the tabbed pages with the session, input, ratio, factor and history tables and the
 * export, RDML and picture pages, under a line of warning text. The tables are bound to the form's
 * model, and page changes go back to the form through act. The form receives a page as its tab
 * index, so the order of the addTab calls is part of the agreement with it. The two draw methods
 * use widgets made by the build, which therefore has to run first.
 */
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gui/control_drawing.h"
#include "gui/main_window.h"

namespace velmora {
namespace {

// Significant digits of the numbers of the factor and history tables.
constexpr int kResultDigits = 6;

}  // namespace

QWidget* MainWindow::build_data_pages() {
    PageControl_data_ = new QTabWidget;
    PageControl_data_->setObjectName("PageControl_data");
    const CorrectionModel& model = form_->model;

    auto* sessions = add_table("sessiongrid", model.session_table, 0);
    PageControl_data_->addTab(sessions, QString());

    inputgrid_ = add_table("inputgrid", model.data_table, 2);
    auto* values = new QWidget;
    auto* values_layout = new QHBoxLayout(values);
    values_layout->setContentsMargins(0, 0, 0, 0);
    // The view fills the page and grows with the window.
    values_layout->addWidget(inputgrid_, 1);
    PageControl_data_->addTab(values, QString());

    auto* ratios = new QWidget;
    auto* ratios_layout = new QVBoxLayout(ratios);
    ratios_layout->setContentsMargins(4, 4, 4, 4);
    auto* ratios_top = new QHBoxLayout;
    ratios_top->addWidget(
        new QLabel("-1 indicates a pair of sessions for which a between-session ratio cannot "
                   "be calculated or substituted"),
        1);
    ratios_top->addWidget(action_button("RatiosToExcelButton", "Ratios To Excel"));
    ratios_layout->addLayout(ratios_top);
    ratios_layout->addWidget(add_table("imputatgrid", model.ratio_table, 1), 1);
    PageControl_data_->addTab(ratios, QString());

    // The factors show 6 significant digits (every digit in the tooltip): the right
    // column of each pair holds them, the left one the sessions, which stay as named.
    FrozenTableView* factors = add_table("factorgrid", model.factor_table, 0);
    // models_.back() is the model of the table just added, so this call must directly follow its
    // add_table. Columns 1, 3, 5 and so on are the shortened ones.
    models_.back()->show_significant_digits(kResultDigits, [](int col) { return col % 2 == 1; });
    // Fitted after the digits are set, so that the widths can follow the shortened numbers.
    factors->fit_columns_to_contents();
    PageControl_data_->addTab(factors, QString());
    FrozenTableView* history = add_table("historygrid", model.history_table, 0);
    models_.back()->show_significant_digits(kResultDigits, [](int) { return true; });
    history->fit_columns_to_contents();
    PageControl_data_->addTab(history, QString());
    PageControl_data_->addTab(build_export_page(), QString());
    PageControl_data_->addTab(build_rdml_page(), QString());
    // The page gets its file dialog and error box as callbacks, so both go through ui_ like those
    // of the window.
    pictures_page_ = new PicturesPage(
        [this](const std::string& title, const std::string& filter, const std::string& name) {
            return ui_.choose_save_file(title, filter, name);
        },
        [this](const std::string& title, const std::string& text) {
            ui_.message_box(MessageKind::error, title, text);
        });
    pictures_page_->written = [this](const std::string& path) {
        // The path is captured by reference, which holds only while act runs the action before it
        // returns.
        act(change_menu, [this, &path] { form_->report_written(path, path, false); });
    };
    PageControl_data_->addTab(pictures_page_, QString());

    // Connected after the last addTab: Qt makes the first added tab current and signals it, which
    // would otherwise reach the form as a page change.
    connect(PageControl_data_, &QTabWidget::currentChanged, this, [this](int page) {
        act(change_pages, [this, page] { form_->pages.PageControl_dataChange(page); });
    });

    auto* lower = new QWidget;
    auto* lower_layout = new QVBoxLayout(lower);
    lower_layout->setContentsMargins(0, 0, 0, 0);
    results_mark_ = new QLabel;
    results_mark_->setObjectName("results_mark");
    results_mark_->setStyleSheet("QLabel { color: #b00000; font-weight: bold; }");
    results_mark_->setVisible(false);
    lower_layout->addWidget(results_mark_);
    lower_layout->addWidget(PageControl_data_, 1);
    return lower;
}

void MainWindow::draw_pages() {
    const DataPages& p = form_->pages;
    draw_page_control(upper_pages_, p.upper_pages);
    draw_page_control(PageControl_data_, p.PageControl_data);
    // The input table is shown or hidden by its own state, apart from the tab that holds it.
    inputgrid_->setVisible(p.inputgrid_view.visible);
}

void MainWindow::draw_results_mark() {
    const std::string mark = form_->results_mark();
    results_mark_->setText(QString::fromStdString(mark));
    // An empty mark hides the label, and the layout gives its height to the pages.
    results_mark_->setVisible(!mark.empty());
}

}  // namespace velmora
