/*
 * Builds the tabs of result pictures, fills them after a calculation, and exports or copies them.
 * A calculation goes first to the presenter, then to the choice boxes, and then each picture is
 * marked stale; a stale picture is drawn once it is in sight or its view is asked for. The curves'
 * tab stands apart: it has no stale mark and is redrawn at once from the caller's list, which the
 * page only borrows. Exports draw afresh instead of saving the chart on screen, and first wait for
 * the intervals computed on another thread. Replaced charts are deleted here, because a chart view
 * gives up its old chart when it gets a new one.
 */
#include "gui/pictures_page.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "engine/correction_model.h"
#include "engine/replaced_file.h"

namespace velmora {
namespace {

using plots::PictureKind;

// The number serves as index into views_ and stale_, and in redraw() also as a tab index. So the
// enumerators must count from 0 in the order of kAllPictures, the order in which the tabs are
// added.
int index_of(PictureKind kind) {
    return static_cast<int>(kind);
}

// Runs each work on a thread of its own; its `done` follows through the window's event
// loop, or at once in finish(). Going away it waits for the threads and runs no `done`.
class ThreadRunner final : public QObject, public BackgroundRunner {
  public:
    // Queued deliveries that have not run yet are dropped with this object, so a `done` cannot
    // reach a page that is being taken down. The wait comes before the delete because a QThread
    // must not be destroyed while it runs.
    ~ThreadRunner() override {
        for (Job& job : jobs_) {
            job.thread->wait();
            delete job.thread;
        }
    }

    // The signal is connected and the job listed before the thread starts, so even work that ends
    // immediately finds its job in deliver().
    void start(std::function<void()> work, std::function<void()> done) override {
        const int id = ++last_id_;
        QThread* thread = QThread::create(std::move(work));
        // Queued to this object's thread, the window's; the id, not a pointer, finds the
        // job, as finish() may have run it already.
        connect(thread, &QThread::finished, this, [this, id] { deliver(id); });
        jobs_.push_back({id, thread, std::move(done)});
        thread->start();
    }

    // Blocks until the list is empty, which includes jobs that a `done` starts meanwhile. The
    // finished signals of jobs delivered here arrive later and find nothing to do.
    void finish() override {
        while (!jobs_.empty()) deliver(jobs_.front().id);
    }

  private:
    // The thread belongs to the runner from start() until deliver() or the destructor deletes it.
    struct Job {
        int id;
        QThread* thread;
        std::function<void()> done;
    };

    // Reached from the event loop and from finish(), so the same id can come twice; the second
    // call finds no job and returns. This keeps each `done` to a single run.
    void deliver(int id) {
        const auto found =
            std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& job) { return job.id == id; });
        if (found == jobs_.end()) return;
        // The job is moved out and erased before its `done` runs, since that may start another job
        // and so reallocate jobs_, which would leave a reference into the list dangling.
        Job job = std::move(*found);
        jobs_.erase(found);
        // The finished signal is sent from the thread while it is still winding up, so the wait is
        // needed before the delete even on that path; from finish() it waits for the work itself.
        job.thread->wait();
        delete job.thread;
        job.done();
    }

    // Counts up with each start, so the first job has id 1 and a late signal cannot match a newer
    // job.
    int last_id_ = 0;
    std::vector<Job> jobs_;
};

}  // namespace

// The tabs are built before clear() is called at the end, because clear() uses the boxes, the
// views and the curves' tab without checking them for null.
PicturesPage::PicturesPage(SaveChooser choose, Complaint complain, QWidget* parent)
    : QWidget(parent),
      choose_(std::move(choose)),
      complain_(std::move(complain)),
      runner_(std::make_unique<ThreadRunner>()),
      presenter_(*runner_) {
    presenter_.intervals_arrived = [this] { intervals_arrived(); };
    setObjectName("PicturesPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    note_ = new QLabel;
    note_->setObjectName("picturesNote");
    note_->setWordWrap(true);
    layout->addWidget(note_);
    tabs_ = new QTabWidget;
    tabs_->setObjectName("picturePages");
    // The pictures' tabs go in first and in this order; current_kind() turns a tab index straight
    // into an entry of kAllPictures.
    for (PictureKind kind : plots::kAllPictures)
        tabs_->addTab(build_tab(kind), plots::picture_caption(kind));
    curves_tab_ = build_curves_tab();
    tabs_->addTab(curves_tab_, "Curves");
    layout->addWidget(tabs_, 1);
    // Moving to a tab draws its picture if it was only marked so far. The curves' tab gives no
    // kind and needs nothing here.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (const auto kind = current_kind()) draw_if_stale(*kind);
    });
    clear();
}

// Each tab gets its own buttons and view; only the before-and-after tab also has the condition
// box, so condition_box_ is set once during construction.
QWidget* PicturesPage::build_tab(PictureKind kind) {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    if (kind == PictureKind::before_after) {
        bar->addWidget(new QLabel("condition:"));
        condition_box_ = new QComboBox;
        condition_box_->setObjectName("pictureConditionBox");
        condition_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        condition_box_->setMaximumWidth(420);
        bar->addWidget(condition_box_);
        // The signal `activated` comes from the user's choice only, so draw() can set the box's
        // index without starting another redraw. The name is read from the item's data, as the
        // visible text also carries the session count.
        connect(condition_box_, &QComboBox::activated, this, [this](int index) {
            condition_ = condition_box_->itemData(index).toString().toStdString();
            redraw(PictureKind::before_after);
        });
    }
    bar->addStretch(1);
    const QString stem = plots::picture_file_stem(kind);
    auto add_button = [&](const QString& caption, const QString& name) {
        auto* button = new QPushButton(caption);
        button->setObjectName(stem + name);
        bar->addWidget(button);
        return button;
    };
    auto* png = add_button("Export PNG...", "PngButton");
    auto* svg = add_button("Export SVG...", "SvgButton");
    auto* copy = add_button("Copy", "CopyButton");
    // The lambda is copied into both button connections, so it captures the kind and the stem by
    // value; a reference would outlive this function. A cancelled file dialog gives no path and
    // nothing is written.
    auto save = [this, kind, stem](const char* extension, const char* filter) {
        if (!has_pictures()) return;
        const auto path = choose_("Export picture", filter, stem.toStdString() + extension);
        if (path) export_picture(kind, *path);
    };
    connect(png, &QPushButton::clicked, this,
            [save] { save(".png", "PNG picture (*.png)|*.png"); });
    connect(svg, &QPushButton::clicked, this,
            [save] { save(".svg", "SVG picture (*.svg)|*.svg"); });
    connect(copy, &QPushButton::clicked, this, [this, kind] { copy_picture(kind); });
    layout->addLayout(bar);
    auto* view = new QChartView;
    view->setObjectName(stem + "View");
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 240);
    // The page keeps a plain pointer; the view itself is owned by the tab through Qt's parent
    // relation.
    views_[index_of(kind)] = view;
    layout->addWidget(view, 1);
    return tab;
}

QWidget* PicturesPage::build_curves_tab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel("target:"));
    curves_target_box_ = new QComboBox;
    curves_target_box_->setObjectName("curvesTargetBox");
    curves_target_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    curves_target_box_->setMaximumWidth(360);
    bar->addWidget(curves_target_box_);
    bar->addWidget(new QLabel("reaction:"));
    curves_reaction_box_ = new QComboBox;
    curves_reaction_box_->setObjectName("curvesReactionBox");
    curves_reaction_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    curves_reaction_box_->setMaximumWidth(360);
    bar->addWidget(curves_reaction_box_);
    // Another target has other reactions, so that box is refilled before the drawing reads it; the
    // highlight falls back to "(none)".
    connect(curves_target_box_, &QComboBox::activated, this, [this] {
        fill_curves_boxes();
        redraw_curves();
    });
    connect(curves_reaction_box_, &QComboBox::activated, this, [this] { redraw_curves(); });
    bar->addStretch(1);
    auto add_button = [&](const QString& caption, const QString& name) {
        auto* button = new QPushButton(caption);
        button->setObjectName("curves" + name);
        bar->addWidget(button);
        return button;
    };
    auto* png = add_button("Export PNG...", "PngButton");
    auto* svg = add_button("Export SVG...", "SvgButton");
    auto* copy = add_button("Copy", "CopyButton");
    auto save = [this](const char* extension, const char* filter) {
        if (curves_ == nullptr || curves_->empty()) return;
        const auto stems = plots::curves_file_stems(*curves_);
        // The target box has one item per entry of curves_, in the same order, so its index also
        // picks the file stem. An index of -1, no selection, becomes 0.
        const int at = std::max(curves_target_box_->currentIndex(), 0);
        const auto path = choose_("Export picture", filter,
                                  stems[static_cast<size_t>(at)].toStdString() + extension);
        if (path) export_curves(*path);
    };
    connect(png, &QPushButton::clicked, this,
            [save] { save(".png", "PNG picture (*.png)|*.png"); });
    connect(svg, &QPushButton::clicked, this,
            [save] { save(".svg", "SVG picture (*.svg)|*.svg"); });
    connect(copy, &QPushButton::clicked, this, [this] {
        if (curves_ == nullptr || curves_->empty() || !presenter_.exports_enabled()) return;
        const plots::CurvesPicture picture = chosen_curves();
        // One set of charts is rendered twice, as an image and as SVG, so the pasting program can
        // take the form it prefers.
        plots::CurvesCharts charts = plots::curves_charts(picture);
        auto* data = new QMimeData;
        data->setImageData(plots::render_curves_image(charts, plots::curves_size()));
        data->setData("image/svg+xml", plots::render_curves_svg(charts, plots::curves_size(),
                                                                plots::curves_caption(picture)));
        // The clipboard takes ownership of the data, so it is not deleted here.
        QApplication::clipboard()->setMimeData(data);
    });
    layout->addLayout(bar);
    auto* panels = new QHBoxLayout;
    // Panel 0 shows the raw curves and panel 1 the corrected ones; curves_view() and
    // redraw_curves() rely on this order.
    for (int k = 0; k < 2; ++k) {
        auto* view = new QChartView;
        view->setObjectName(k == 0 ? "curvesRawView" : "curvesCorrectedView");
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(240, 240);
        curves_views_[k] = view;
        panels->addWidget(view, 1);
    }
    layout->addLayout(panels, 1);
    return tab;
}

plots::CurvesPicture PicturesPage::chosen_curves() const {
    const int group = std::max(curves_target_box_->currentIndex(), 0);
    // Item 0 of the reactions is "(none)".
    const int reaction = curves_reaction_box_->currentIndex() - 1;
    return plots::curves_picture((*curves_)[static_cast<size_t>(group)], reaction);
}

// Adds "(none)" and then one item per line of the chosen target, in line order, which
// chosen_curves() counts on. An excluded line stays selectable and shows its reason in
// parentheses. The first item added to the empty box becomes the current one.
void PicturesPage::fill_curves_boxes() {
    QSignalBlocker block(curves_reaction_box_);
    curves_reaction_box_->clear();
    if (curves_ == nullptr || curves_->empty()) return;
    const int group = std::max(curves_target_box_->currentIndex(), 0);
    const plots::CurvesPicture picture =
        plots::curves_picture((*curves_)[static_cast<size_t>(group)]);
    curves_reaction_box_->addItem("(none)");
    for (const plots::CurveLine& line : picture.lines) {
        QString item = QString::fromStdString(line.name);
        if (line.excluded) item += QString(" (%1)").arg(QString::fromStdString(line.why));
        curves_reaction_box_->addItem(item);
    }
}

// Both panels first get empty charts, so that without curves the early return leaves no picture of
// an earlier calculation behind.
void PicturesPage::redraw_curves() {
    for (int k = 0; k < 2; ++k) {
        QChart* old = curves_views_[k]->chart();
        curves_views_[k]->setChart(new QChart);
        delete old;
    }
    if (curves_ == nullptr || curves_->empty()) return;
    plots::CurvesCharts charts = plots::curves_charts(chosen_curves());
    for (int k = 0; k < 2; ++k) {
        // The old chart must be fetched before setChart(), after which the view no longer knows it
        // and nobody else would delete it.
        QChart* old = curves_views_[k]->chart();
        curves_views_[k]->setChart(k == 0 ? charts.raw.release() : charts.corrected.release());
        delete old;
    }
}

// The ending of the path chooses the format: .svg in either case gives SVG, anything else PNG.
// Without curves or while exports are off it returns false without a complaint.
bool PicturesPage::export_curves(const std::string& path) {
    if (curves_ == nullptr || curves_->empty() || !presenter_.exports_enabled()) return false;
    const QString name = QString::fromStdString(path);
    const plots::CurvesPicture picture = chosen_curves();
    QByteArray bytes = name.endsWith(".svg", Qt::CaseInsensitive)
                           ? plots::curves_svg(picture)
                           : plots::png_bytes(plots::curves_image(picture));
    return write_picture(path, bytes);
}

QChartView* PicturesPage::view(PictureKind kind) {
    draw_if_stale(kind);
    return views_[index_of(kind)];
}

std::optional<PictureKind> PicturesPage::current_kind() const {
    const int at = tabs_->currentIndex();
    // The tabs of kAllPictures come first; the curves' tab follows them.
    if (at < 0 || at >= static_cast<int>(std::size(plots::kAllPictures))) return std::nullopt;
    return plots::kAllPictures[static_cast<size_t>(at)];
}

// A calculation made while the page was hidden only marked its pictures; the one in front is drawn
// now.
void PicturesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (const auto kind = current_kind()) draw_if_stale(*kind);
}

// Holds pointers into the presenter and the caller's curves and copies neither, so use it before
// the next calculation or clear().
plots::PictureSource PicturesPage::shown_source() const {
    return {presenter_.model(), presenter_.corrected(), &presenter_.sums(), &presenter_.intervals(),
            curves_};
}

// The exports and the copy take this source, so that a saved factors picture does not lack
// intervals that are still being computed.
plots::PictureSource PicturesPage::source() {
    presenter_.wait_for_intervals();
    return shown_source();
}

// The presenter comes first, as the note and the sources are read from it. The targets are filled
// before the reactions, which depend on the chosen target, and the curves are drawn after both.
// The condition chosen earlier is kept in condition_ and passed on to the new pictures.
void PicturesPage::show_calculation(const CorrectionModel& model, bool corrected,
                                    ConditionSums sums, const std::vector<AnalysedCurves>* curves) {
    presenter_.calculated(model, corrected, std::move(sums));
    curves_ = curves;
    {
        QSignalBlocker block(curves_target_box_);
        curves_target_box_->clear();
        if (curves_ != nullptr) {
            for (const AnalysedCurves& group : *curves_) {
                QString item = QString::fromStdString(group.target);
                if (!group.run.empty()) item += ", " + QString::fromStdString(group.run);
                curves_target_box_->addItem(item);
            }
        }
    }
    fill_curves_boxes();
    tabs_->setTabVisible(tabs_->indexOf(curves_tab_), curves_ != nullptr && !curves_->empty());
    redraw_curves();
    note_->setText(QString::fromStdString(presenter_.note()));
    condition_box_->setEnabled(true);
    curves_target_box_->setEnabled(true);
    curves_reaction_box_->setEnabled(true);
    set_exports_enabled(true);
    redraw();
}

// Only the factors picture is marked again; the others stay as drawn.
void PicturesPage::intervals_arrived() {
    note_->setText(QString::fromStdString(presenter_.note()));
    redraw(PictureKind::factors);
}

// Does nothing before the first calculation. The presenter is told before the note is read, so the
// label shows its new text.
void PicturesPage::definition_changed() {
    if (!has_pictures()) return;
    presenter_.definition_changed();
    note_->setText(QString::fromStdString(presenter_.note()));
    condition_box_->setEnabled(false);
    curves_target_box_->setEnabled(false);
    curves_reaction_box_->setEnabled(false);
    // The tables may no longer match the pictures: a new drawing waits for "Calculate".
    set_exports_enabled(false);
}

// Finds the push buttons at any depth below the page, those of the curves' tab included. A button
// added later for another purpose would be switched along with them.
void PicturesPage::set_exports_enabled(bool enabled) {
    for (QPushButton* button : findChildren<QPushButton*>()) button->setEnabled(enabled);
}

// The borrowed curves are let go before redraw_curves(), which therefore only empties the panels.
// The stale marks are reset too, so that no later tab change tries to draw without a calculation.
void PicturesPage::clear() {
    presenter_.clear();
    condition_.clear();
    note_->setText(QString::fromStdString(presenter_.note()));
    condition_box_->clear();
    curves_ = nullptr;
    curves_target_box_->clear();
    curves_reaction_box_->clear();
    tabs_->setTabVisible(tabs_->indexOf(curves_tab_), false);
    redraw_curves();
    std::fill(std::begin(stale_), std::end(stale_), false);
    for (QChartView* v : views_) {
        QChart* old = v->chart();
        v->setChart(new QChart);
        delete old;
    }
}

// Needs a calculation in the presenter, because the model is dereferenced at the end. An item
// reads like "control (3 sessions)" while its data holds just "control", the form that condition_
// and draw() compare.
void PicturesPage::redraw() {
    const auto choices = plots::before_after_picture(shown_source(), condition_).choices;
    {
        QSignalBlocker block(condition_box_);
        condition_box_->clear();
        for (const auto& [name, sessions] : choices) {
            condition_box_->addItem(
                QString("%1 (%2 sessions)").arg(QString::fromStdString(name)).arg(sessions),
                QString::fromStdString(name));
        }
    }
    for (PictureKind kind : plots::kAllPictures) redraw(kind);
    tabs_->setTabVisible(index_of(PictureKind::cq),
                         plots::cq_picture(*presenter_.model()).available);
}

// The mark is set even when the picture is drawn right away, as draw() takes it off again.
void PicturesPage::redraw(PictureKind kind) {
    if (!has_pictures()) return;
    stale_[index_of(kind)] = true;
    if (isVisible() && current_kind() == kind) draw(kind);
}

void PicturesPage::draw_if_stale(PictureKind kind) {
    if (stale_[index_of(kind)] && has_pictures()) draw(kind);
}

void PicturesPage::draw(PictureKind kind) {
    stale_[index_of(kind)] = false;
    std::unique_ptr<QChart> chart;
    if (kind == PictureKind::before_after) {
        const auto picture = plots::before_after_picture(shown_source(), condition_);
        // The box follows the condition the picture really shows, which need not be the one asked
        // for. If that name is not in the box, its index stays as it is.
        const int at = condition_box_->findData(QString::fromStdString(picture.condition));
        if (at >= 0) condition_box_->setCurrentIndex(at);
        chart = plots::before_after_chart(picture);
    } else {
        chart = plots::picture_chart(kind, shown_source(), condition_);
    }
    QChartView* v = views_[index_of(kind)];
    QChart* old = v->chart();
    v->setChart(chart.release());
    delete old;
}

// The check comes before source(), which is valid only with a calculation and may have to wait for
// the intervals.
bool PicturesPage::export_picture(PictureKind kind, const std::string& path) {
    if (!presenter_.exports_enabled()) return false;
    const QString name = QString::fromStdString(path);
    QByteArray bytes = name.endsWith(".svg", Qt::CaseInsensitive)
                           ? plots::picture_svg(kind, source(), condition_)
                           : plots::png_bytes(plots::picture_image(kind, source(), condition_));
    return write_picture(path, bytes);
}

// Only a FileWriteError becomes a complaint and false; other exceptions pass on to the caller. The
// `written` callback is optional and is called after the file has been replaced.
bool PicturesPage::write_picture(const std::string& path, const QByteArray& bytes) {
    try {
        replace_file_contents(path, std::string_view(bytes.constData(), bytes.size()));
    } catch (const FileWriteError& error) {
        complain_("Export picture",
                  "The picture could not be written to " + path + ": " + error.reason());
        return false;
    }
    if (written) written(path);
    return true;
}

void PicturesPage::copy_picture(PictureKind kind) {
    if (!presenter_.exports_enabled()) return;
    auto* data = new QMimeData;
    // One chart serves both forms.
    const auto chart = plots::picture_chart(kind, source(), condition_);
    const QSize size = plots::picture_size(kind, source());
    data->setImageData(plots::render_image(*chart, size));
    data->setData("image/svg+xml", plots::render_svg(*chart, size, plots::picture_caption(kind)));
    QApplication::clipboard()->setMimeData(data);
}

}  // namespace velmora
