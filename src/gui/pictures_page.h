#pragma once

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>
#include <QtCharts/QChartView>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/pictures_presenter.h"
#include "engine/factor_interval.h"
#include "plots/picture_charts.h"

namespace velmora {

class CorrectionModel;

// The page "Pictures": the factors, the values of one condition before and after the
// correction, the ratio table, the Cq of RDML data and the design (which sessions share
// conditions), each with buttons that export it
// as PNG or SVG and copy it to the clipboard. It draws what its PicturesPresenter holds of
// the last calculation; the factors' intervals follow when they arrive from their thread.
class PicturesPage : public QWidget {
  public:
    // Asks for the name of a file to save: title, filter ("Description (*.ext)|*.ext"),
    // suggested name; nothing when the user cancels.
    using SaveChooser = std::function<std::optional<std::string>(
        const std::string&, const std::string&, const std::string&)>;
    // Shows a message when a file cannot be written: title, text.
    using Complaint = std::function<void(const std::string&, const std::string&)>;

    PicturesPage(SaveChooser choose, Complaint complain, QWidget* parent = nullptr);

    // Draws the pictures of the calculation just made; `corrected` tells whether it
    // applied factors, `sums` are the sums of its ratio walk. The intervals are drawn
    // when they arrive.
    void show_calculation(const CorrectionModel& model, bool corrected, ConditionSums sums);
    // The definition changed since the pictures were drawn: they stay, with a note, and
    // cannot be exported until the next calculation.
    void definition_changed();
    // Nothing calculated (a new data table): no pictures.
    void clear();

    bool has_pictures() const { return presenter_.has_pictures(); }
    // The source of the pictures shown, with the intervals (waited for if they are on
    // their way); valid while has_pictures().
    plots::PictureSource source();
    const std::string& condition() const { return condition_; }
    const PicturesPresenter& presenter() const { return presenter_; }

    // Export of one picture, as the buttons do it (public for the tests).
    bool export_picture(plots::PictureKind kind, const std::string& path);
    void copy_picture(plots::PictureKind kind);

    // The view of a picture, drawn first if it waits to be drawn.
    QChartView* view(plots::PictureKind kind);
    QComboBox* condition_box() const { return condition_box_; }
    QLabel* note() const { return note_; }

  private:
    // The source of the pictures as they stand, intervals or not.
    plots::PictureSource shown_source() const;
    // The intervals have arrived: the note and the factors picture follow.
    void intervals_arrived();
    // Marks every picture (or one) to be drawn anew and draws those in sight; the others
    // are drawn when their tab is shown, so that a calculation on a large table does not
    // hold the window while pictures nobody looks at are drawn.
    void redraw();
    void redraw(plots::PictureKind kind);
    // Draws a picture that waits to be drawn.
    void draw_if_stale(plots::PictureKind kind);
    void draw(plots::PictureKind kind);
    // The picture of the tab in front.
    plots::PictureKind current_kind() const;
    void showEvent(QShowEvent* event) override;
    QWidget* build_tab(plots::PictureKind kind);
    void set_exports_enabled(bool enabled);

    SaveChooser choose_;
    Complaint complain_;
    QTabWidget* tabs_ = nullptr;
    QLabel* note_ = nullptr;
    QComboBox* condition_box_ = nullptr;
    QChartView* views_[std::size(plots::kAllPictures)] = {};
    bool stale_[std::size(plots::kAllPictures)] = {};

    // Declared before the presenter, so the presenter goes first and no result reaches it
    // after.
    std::unique_ptr<BackgroundRunner> runner_;
    PicturesPresenter presenter_;
    std::string condition_;
};

}  // namespace velmora
