#pragma once

// The page "Pictures" without a window toolkit: what it shows of the last calculation,
// the condition sums the pictures are drawn from, and the factors' bootstrap intervals,
// which are computed off the window's thread while the page shows the other pictures.

#include <functional>
#include <memory>
#include <string>

#include "engine/factor_interval.h"

namespace velmora {

class CorrectionModel;

// Runs work off the window's thread. The window implements it with threads, the tests
// with a double that runs the work when the test says so.
class BackgroundRunner {
  public:
    virtual ~BackgroundRunner() = default;
    // Runs `work` on another thread, then `done` on the window's thread. `work` must not
    // touch what the window's thread changes meanwhile.
    virtual void start(std::function<void()> work, std::function<void()> done) = 0;
    // Waits until all work started has finished and its `done` has run.
    virtual void finish() = 0;
};

// The page's note while the intervals are computed, and once they are shown.
inline constexpr const char* kComputingIntervalsNote =
    "Pictures of the last correction: computing intervals…";
// The page's note before any calculation.
inline constexpr const char* kNoPicturesNote = "The pictures appear after a calculation.";

// Where the intervals of the last calculation are.
enum class IntervalState {
    none,       // no correction, so no intervals
    computing,  // started, not arrived yet
    ready,
};

class PicturesPresenter {
  public:
    explicit PicturesPresenter(BackgroundRunner& runner);
    PicturesPresenter(const PicturesPresenter&) = delete;
    PicturesPresenter& operator=(const PicturesPresenter&) = delete;

    // Told on the window's thread when intervals arrive.
    std::function<void()> intervals_arrived;

    // The calculation just made on `model`; `corrected` tells whether it applied factors,
    // `sums` are the sums of its ratio walk (LastCalculation::sums). After a correction
    // the intervals are started; the result of an earlier calculation that arrives later
    // is dropped.
    void calculated(const CorrectionModel& model, bool corrected, ConditionSums sums);
    // The definition changed since: the pictures stay, with a note, and cannot be
    // exported until the next calculation.
    void definition_changed();
    // Nothing calculated (a new data table): no pictures; intervals still on their way
    // are dropped.
    void clear();

    bool has_pictures() const { return model_ != nullptr; }
    const CorrectionModel* model() const { return model_; }
    bool corrected() const { return corrected_; }
    const ConditionSums& sums() const { return *sums_; }
    // The intervals; empty until they are ready.
    const FactorIntervals& intervals() const { return intervals_; }
    IntervalState interval_state() const { return state_; }
    bool exports_enabled() const { return has_pictures() && current_; }
    // The note above the pictures.
    std::string note() const;

    // Waits for intervals on their way (the report shows them).
    void wait_for_intervals();

  private:
    BackgroundRunner& runner_;
    // Counts the calculations shown; a result of an older one is dropped.
    int generation_ = 0;
    const CorrectionModel* model_ = nullptr;
    bool corrected_ = false;
    bool current_ = false;
    // Shared with the interval work, which reads it while the window goes on.
    std::shared_ptr<const ConditionSums> sums_;
    FactorIntervals intervals_;
    IntervalState state_ = IntervalState::none;
};

}  // namespace velmora
