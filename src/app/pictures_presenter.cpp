/*
 * Tracks the last calculation and fetches its factor intervals in the background. calculated()
 * starts the work under a new generation number, and the completion stores its result only while
 * that number is still the latest.
 */
#include "app/pictures_presenter.h"

namespace velmora {

PicturesPresenter::PicturesPresenter(BackgroundRunner& runner)
    : runner_(runner), sums_(std::make_shared<const ConditionSums>()) {}

void PicturesPresenter::calculated(const CorrectionModel& model, bool corrected,
                                   ConditionSums sums) {
    // Raised for failed calculations too: if run 1 is still computing when run 2 starts, its
    // completion compares 1 with 2 and drops the result.
    const int generation = ++generation_;
    model_ = &model;
    corrected_ = corrected;
    current_ = true;
    sums_ = std::make_shared<const ConditionSums>(std::move(sums));
    intervals_ = {};
    state_ = corrected ? IntervalState::computing : IntervalState::none;
    if (!corrected) return;
    auto result = std::make_shared<FactorIntervals>();
    // The work holds its own shared pointer to the sums and never touches the presenter, so
    // replacing `sums_` meanwhile is harmless.
    runner_.start([input = sums_, result] { *result = factor_intervals(*input); },
                  [this, generation, result] {
                      if (generation != generation_) return;
                      intervals_ = std::move(*result);
                      state_ = IntervalState::ready;
                      if (intervals_arrived) intervals_arrived();
                  });
}

// The generation stays, so intervals under way still arrive.
void PicturesPresenter::definition_changed() {
    current_ = false;
}

void PicturesPresenter::clear() {
    // Counts on instead of returning to 0, where a later calculation could reuse the number of
    // work still running.
    ++generation_;
    model_ = nullptr;
    corrected_ = false;
    current_ = false;
    sums_ = std::make_shared<const ConditionSums>();
    intervals_ = {};
    state_ = IntervalState::none;
}

// The order matters: a changed definition outranks failure and computing, and `rounds` is read
// only once the intervals are ready.
std::string PicturesPresenter::note() const {
    if (!has_pictures()) return kNoPicturesNote;
    if (!current_) {
        return "The definition has changed since these pictures were drawn: they show the last "
               "calculation. Press \"Calculate\" to draw them again.";
    }
    if (!corrected_) {
        return "The calculation failed: the ratio picture shows which pairs of sessions could "
               "not be connected.";
    }
    if (state_ == IntervalState::computing) return kComputingIntervalsNote;
    return "Pictures of the last correction. The factor bars show 95 % intervals from " +
           std::to_string(intervals_.rounds) + " bootstrap rounds over the shared conditions.";
}

void PicturesPresenter::wait_for_intervals() {
    if (state_ == IntervalState::computing) runner_.finish();
}

}  // namespace velmora
