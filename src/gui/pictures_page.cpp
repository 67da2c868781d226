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

int index_of(PictureKind kind) {
    return static_cast<int>(kind);
}

// Runs each work on a thread of its own; its `done` follows through the window's event
// loop, or at once in finish(). Going away it waits for the threads and runs no `done`.
class ThreadRunner final : public QObject, public BackgroundRunner {
  public:
    ~ThreadRunner() override {
        for (Job& job : jobs_) {
            job.thread->wait();
            delete job.thread;
        }
    }

    void start(std::function<void()> work, std::function<void()> done) override {
        const int id = ++last_id_;
        QThread* thread = QThread::create(std::move(work));
        // Queued to this object's thread, the window's; the id, not a pointer, finds the
        // job, as finish() may have run it already.
        connect(thread, &QThread::finished, this, [this, id] { deliver(id); });
        jobs_.push_back({id, thread, std::move(done)});
        thread->start();
    }

    void finish() override {
        while (!jobs_.empty()) deliver(jobs_.front().id);
    }

  private:
    struct Job {
        int id;
        QThread* thread;
        std::function<void()> done;
    };

    void deliver(int id) {
        const auto found =
            std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& job) { return job.id == id; });
        if (found == jobs_.end()) return;
        Job job = std::move(*found);
        jobs_.erase(found);
        job.thread->wait();
        delete job.thread;
        job.done();
    }

    int last_id_ = 0;
    std::vector<Job> jobs_;
};

}  // namespace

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
    for (PictureKind kind : plots::kAllPictures)
        tabs_->addTab(build_tab(kind), plots::picture_caption(kind));
    layout->addWidget(tabs_, 1);
    clear();
}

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
    views_[index_of(kind)] = view;
    layout->addWidget(view, 1);
    return tab;
}

QChartView* PicturesPage::view(PictureKind kind) const {
    return views_[index_of(kind)];
}

plots::PictureSource PicturesPage::shown_source() const {
    return {presenter_.model(), presenter_.corrected(), &presenter_.sums(),
            &presenter_.intervals()};
}

plots::PictureSource PicturesPage::source() {
    presenter_.wait_for_intervals();
    return shown_source();
}

void PicturesPage::show_calculation(const CorrectionModel& model, bool corrected,
                                    ConditionSums sums) {
    presenter_.calculated(model, corrected, std::move(sums));
    note_->setText(QString::fromStdString(presenter_.note()));
    condition_box_->setEnabled(true);
    set_exports_enabled(true);
    redraw();
}

void PicturesPage::intervals_arrived() {
    note_->setText(QString::fromStdString(presenter_.note()));
    redraw(PictureKind::factors);
}

void PicturesPage::definition_changed() {
    if (!has_pictures()) return;
    presenter_.definition_changed();
    note_->setText(QString::fromStdString(presenter_.note()));
    condition_box_->setEnabled(false);
    // The tables may no longer match the pictures: a new drawing waits for "Calculate".
    set_exports_enabled(false);
}

void PicturesPage::set_exports_enabled(bool enabled) {
    for (QPushButton* button : findChildren<QPushButton*>()) button->setEnabled(enabled);
}

void PicturesPage::clear() {
    presenter_.clear();
    condition_.clear();
    note_->setText(QString::fromStdString(presenter_.note()));
    condition_box_->clear();
    for (QChartView* v : views_) {
        QChart* old = v->chart();
        v->setChart(new QChart);
        delete old;
    }
}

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

void PicturesPage::redraw(PictureKind kind) {
    if (!has_pictures()) return;
    std::unique_ptr<QChart> chart;
    if (kind == PictureKind::before_after) {
        const auto picture = plots::before_after_picture(shown_source(), condition_);
        const int at = condition_box_->findData(QString::fromStdString(picture.condition));
        if (at >= 0) condition_box_->setCurrentIndex(at);
        chart = plots::before_after_chart(picture);
    } else {
        chart = plots::picture_chart(kind, shown_source(), condition_);
    }
    QChartView* v = view(kind);
    QChart* old = v->chart();
    v->setChart(chart.release());
    delete old;
}

bool PicturesPage::export_picture(PictureKind kind, const std::string& path) {
    if (!presenter_.exports_enabled()) return false;
    const QString name = QString::fromStdString(path);
    QByteArray bytes = name.endsWith(".svg", Qt::CaseInsensitive)
                           ? plots::picture_svg(kind, source(), condition_)
                           : plots::png_bytes(plots::picture_image(kind, source(), condition_));
    try {
        replace_file_contents(path, std::string_view(bytes.constData(), bytes.size()));
    } catch (const FileWriteError& error) {
        complain_("Export picture",
                  "The picture could not be written to " + path + ": " + error.reason());
        return false;
    }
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
