#pragma once

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>
#include <QtCharts/QChartView>
#include <functional>
#include <optional>
#include <string>

#include "engine/factor_interval.h"
#include "plots/picture_charts.h"

namespace velmora {

class CorrectionModel;

// The page "Pictures": the factors, the values of one condition before and after the
// correction, the ratio table and the Cq of RDML data, each with buttons that export it
// as PNG or SVG and copy it to the clipboard. It draws the last calculation's results;
// the calculation's log sums and the intervals it computes from them serve the report as well.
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
    // applied factors, `sums` are the sums of its ratio walk. The intervals are computed
    // here.
    void show_calculation(const CorrectionModel& model, bool corrected, const ConditionSums& sums);
    // The definition changed since the pictures were drawn: they stay, with a note, and
    // cannot be exported until the next calculation.
    void definition_changed();
    // Nothing calculated (a new data table): no pictures.
    void clear();

    bool has_pictures() const { return model_ != nullptr; }
    // The source of the pictures shown; valid while has_pictures().
    plots::PictureSource source() const;
    const std::string& condition() const { return condition_; }

    // Export of one picture, as the buttons do it (public for the tests).
    bool export_picture(plots::PictureKind kind, const std::string& path);
    void copy_picture(plots::PictureKind kind);

    QChartView* view(plots::PictureKind kind) const;
    QComboBox* condition_box() const { return condition_box_; }
    QLabel* note() const { return note_; }

  private:
    void redraw();
    void redraw(plots::PictureKind kind);
    QWidget* build_tab(plots::PictureKind kind);
    void set_exports_enabled(bool enabled);

    SaveChooser choose_;
    Complaint complain_;
    QTabWidget* tabs_ = nullptr;
    QLabel* note_ = nullptr;
    QComboBox* condition_box_ = nullptr;
    QChartView* views_[4] = {};

    const CorrectionModel* model_ = nullptr;
    bool corrected_ = false;
    ConditionSums sums_;
    FactorIntervals intervals_;
    std::string condition_;
    bool exports_enabled_ = true;
};

}  // namespace velmora
