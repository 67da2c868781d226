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
// correction, the ratio table, the Cq of RDML data, the design (which sessions share
// conditions) and, for RDML data whose curves were analysed, the curves of a chosen target
// with a chosen reaction highlighted, each with buttons that export it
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
    // applied factors, `sums` are the sums of its ratio walk, `curves` the analysed
    // amplification curves of the data (kept by the caller until the next clear() or
    // show_calculation(); null or empty: no tab "Curves"). The intervals are drawn when
    // they arrive.
    void show_calculation(const CorrectionModel& model, bool corrected, ConditionSums sums,
                          const std::vector<AnalysedCurves>* curves = nullptr);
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

    // Told of every picture file written, with its path.
    std::function<void(const std::string& path)> written;

    // Export of one picture, as the buttons do it (public for the tests).
    bool export_picture(plots::PictureKind kind, const std::string& path);
    void copy_picture(plots::PictureKind kind);

    // The view of a picture, drawn first if it waits to be drawn.
    QChartView* view(plots::PictureKind kind);
    QComboBox* condition_box() const { return condition_box_; }
    // The tab "Curves": the run and target shown, the reaction highlighted (item 0: none),
    // the raw and the corrected panel, and its export as the buttons do it.
    QComboBox* curves_target_box() const { return curves_target_box_; }
    QComboBox* curves_reaction_box() const { return curves_reaction_box_; }
    QChartView* curves_view(bool corrected) const { return curves_views_[corrected ? 1 : 0]; }
    bool export_curves(const std::string& path);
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
    // The picture of the tab in front; nothing for the curves' tab.
    std::optional<plots::PictureKind> current_kind() const;
    void showEvent(QShowEvent* event) override;
    QWidget* build_tab(plots::PictureKind kind);
    QWidget* build_curves_tab();
    // The picture "Curves" of the chosen run and target with the chosen reaction.
    plots::CurvesPicture chosen_curves() const;
    void fill_curves_boxes();
    void redraw_curves();
    void set_exports_enabled(bool enabled);
    // Writes an exported picture's bytes; a file that cannot be written is complained of.
    bool write_picture(const std::string& path, const QByteArray& bytes);

    SaveChooser choose_;
    Complaint complain_;
    QTabWidget* tabs_ = nullptr;
    QLabel* note_ = nullptr;
    QComboBox* condition_box_ = nullptr;
    QChartView* views_[std::size(plots::kAllPictures)] = {};
    QWidget* curves_tab_ = nullptr;
    QComboBox* curves_target_box_ = nullptr;
    QComboBox* curves_reaction_box_ = nullptr;
    QChartView* curves_views_[2] = {};
    const std::vector<AnalysedCurves>* curves_ = nullptr;
    bool stale_[std::size(plots::kAllPictures)] = {};

    // Declared before the presenter, so the presenter goes first and no result reaches it
    // after.
    std::unique_ptr<BackgroundRunner> runner_;
    PicturesPresenter presenter_;
    std::string condition_;
};

}  // namespace velmora
