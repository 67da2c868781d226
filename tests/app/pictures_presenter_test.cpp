/*
 * Tests how the presenter shows a calculation's pictures at once and adds the factor intervals
 * when background work delivers them. A runner that queues its jobs takes the place of a
 * background thread, so a test decides when and in what order results arrive. Models are planted
 * with known factors, calculated, and handed to the presenter with their sums; the tests then
 * follow the interval state, the note and the number of arrivals. A result counts only while the
 * calculation it belongs to is still the latest.
 */
#include "app/pictures_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/correction_model.h"
#include "support/table_rows.h"

namespace velmora {
namespace {

// Keeps the work it is given and runs it, on the test's thread, when the test says so.
class ManualRunner : public BackgroundRunner {
  public:
    struct Job {
        std::function<void()> work, done;
    };

    // Queues without running, so the presenter stays in its computing state until the test runs
    // the job.
    void start(std::function<void()> work, std::function<void()> done) override {
        jobs.push_back({std::move(work), std::move(done)});
    }
    void finish() override {
        // Counted so that a test can tell whether the presenter waited. Each run(0) takes a job
        // off the queue, which ends the loop.
        ++finished;
        while (!jobs.empty()) run(0);
    }
    // Runs the job at `index` of those still waiting, work and then done.
    void run(size_t index) {
        // The job is moved out and erased before it runs, so a callback that starts new work can
        // grow the vector without disturbing the job in hand.
        Job job = std::move(jobs.at(index));
        jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
        job.work();
        job.done();
    }

    std::vector<Job> jobs;
    int finished = 0;
};

// Three plates whose every value carries the plate's factor exactly: every bootstrap
// round finds the same factors, so each interval is the planted factor itself.
void plant(CorrectionModel& model, const std::vector<double>& factors) {
    // With factor 2 the base values 10, 40 and 250 become 20, 80 and 500; samples a, b and c occur
    // on each plate.
    std::vector<std::vector<std::string>> rows = {{"plate", "sample", "N0"}};
    const double base[] = {10, 40, 250};
    for (size_t p = 0; p < factors.size(); ++p) {
        for (int s = 0; s < 3; ++s) {
            rows.push_back({std::to_string(p + 1), std::string(1, static_cast<char>('a' + s)),
                            std::to_string(base[s] * factors[p])});
        }
    }
    testing::fill_table(model.data_table, rows);
    // The given columns start at 2 in the table: plate is 2, sample 3 and N0 4.
    model.sessioncolumn = 2;
    model.conditioncolumn = 3;
    model.chosen_conditions = {"sample"};
    model.valuecolumn = 4;
}

struct PresenterFixture : ::testing::Test {
    ManualRunner runner;
    // Declared after the runner, which it is built on: members are constructed in this order and
    // destroyed in reverse.
    PicturesPresenter presenter{runner};
    int arrivals = 0;

    PresenterFixture() {
        presenter.intervals_arrived = [this] { ++arrivals; };
    }

    // Calculates `model` and tells the presenter, with the calculation's own sums.
    void calculate(CorrectionModel& model) {
        CalcOutcome outcome = model.calculate();
        ASSERT_EQ(outcome.state, CalcState::corrected);
        ASSERT_TRUE(outcome.sums);
        presenter.calculated(model, true, std::move(*outcome.sums));
    }
};

// The tolerance scales with the factor: for 0.5 it is 5e-10.
void expect_intervals(const FactorIntervals& intervals, const std::vector<double>& factors) {
    ASSERT_EQ(intervals.sessions.size(), factors.size());
    for (size_t s = 0; s < factors.size(); ++s) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(intervals.sessions[s].bounded);
        EXPECT_NEAR(intervals.sessions[s].low, factors[s], 1e-9 * factors[s]);
        EXPECT_NEAR(intervals.sessions[s].high, factors[s], 1e-9 * factors[s]);
    }
}

TEST_F(PresenterFixture, IntervalsArriveFromTheWorkAfterTheOtherPictures) {
    CorrectionModel model;
    plant(model, {1, 2, 0.5});
    calculate(model);
    // The pictures are there at once; the intervals are on their way.
    EXPECT_TRUE(presenter.has_pictures());
    EXPECT_EQ(presenter.sums().sessions, 3);
    EXPECT_EQ(presenter.interval_state(), IntervalState::computing);
    EXPECT_EQ(presenter.note(), "Pictures of the last correction: computing intervals…");
    EXPECT_TRUE(presenter.intervals().sessions.empty());
    ASSERT_EQ(runner.jobs.size(), 1u);

    runner.run(0);
    EXPECT_EQ(presenter.interval_state(), IntervalState::ready);
    EXPECT_EQ(arrivals, 1);
    expect_intervals(presenter.intervals(), {1, 2, 0.5});
    EXPECT_EQ(presenter.note(),
              "Pictures of the last correction. The factor bars show 95 % intervals from 500 "
              "bootstrap rounds over the shared conditions.");

    presenter.definition_changed();
    EXPECT_FALSE(presenter.exports_enabled());
    EXPECT_NE(presenter.note().find("definition has changed"), std::string::npos);
}

TEST_F(PresenterFixture, ANewerCalculationDropsTheResultOfAnOlderOne) {
    CorrectionModel first, second;
    plant(first, {1, 2, 0.5});
    plant(second, {4, 0.5, 0.5});
    // In order, the first job belongs to the replaced model and its result is dropped, so the
    // state stays at computing; newer first, the late result of the older one changes nothing. Of
    // the four jobs in both rounds two count, hence two arrivals.
    for (bool newer_first : {false, true}) {
        SCOPED_TRACE(newer_first ? "the newer result arrives first" : "in order");
        calculate(first);
        calculate(second);
        ASSERT_EQ(runner.jobs.size(), 2u);
        runner.run(newer_first ? 1 : 0);
        EXPECT_EQ(presenter.interval_state(),
                  newer_first ? IntervalState::ready : IntervalState::computing);
        runner.run(0);
        EXPECT_EQ(presenter.interval_state(), IntervalState::ready);
        EXPECT_EQ(presenter.model(), &second);
        expect_intervals(presenter.intervals(), {4, 0.5, 0.5});
    }
    EXPECT_EQ(arrivals, 2);
}

TEST_F(PresenterFixture, ClearedOrFailedThereAreNoIntervals) {
    CorrectionModel model;
    plant(model, {1, 2, 0.5});
    calculate(model);
    presenter.clear();
    // Runs the job that was waiting when the pictures were cleared; its result must not bring them
    // back.
    runner.finish();
    EXPECT_FALSE(presenter.has_pictures());
    EXPECT_EQ(presenter.interval_state(), IntervalState::none);
    EXPECT_TRUE(presenter.intervals().sessions.empty());
    EXPECT_EQ(presenter.note(), "The pictures appear after a calculation.");
    EXPECT_EQ(arrivals, 0);

    // A calculation that applied no factors starts no work.
    presenter.calculated(model, false, {});
    EXPECT_TRUE(runner.jobs.empty());
    EXPECT_EQ(presenter.interval_state(), IntervalState::none);
    EXPECT_NE(presenter.note().find("calculation failed"), std::string::npos);
}

TEST_F(PresenterFixture, TheCalculationsSumsAreTakenAndTheReportWaitsForTheIntervals) {
    CorrectionModel model;
    plant(model, {1, 2, 0.5});
    CalcOutcome outcome = model.calculate();
    ASSERT_TRUE(outcome.sums);
    // Sums that leave one condition out tell whether the given ones are used.
    ConditionSums given = *outcome.sums;
    // Three plates times three conditions make 9 groups; without condition 2 there are 6, a count
    // that sums worked out afresh would not give.
    given.groups.erase(std::remove_if(given.groups.begin(), given.groups.end(),
                                      [](const ConditionSum& g) { return g.condition == 2; }),
                       given.groups.end());
    presenter.calculated(model, true, given);
    EXPECT_EQ(presenter.sums().groups.size(), 6u);

    presenter.calculated(model, true, *outcome.sums);
    EXPECT_EQ(presenter.sums().groups.size(), 9u);
    // Two jobs are waiting by now, and finish runs both; the first belongs to the calculation that
    // was replaced.
    presenter.wait_for_intervals();
    EXPECT_EQ(runner.finished, 1);
    EXPECT_EQ(presenter.interval_state(), IntervalState::ready);
    expect_intervals(presenter.intervals(), {1, 2, 0.5});
    // Nothing on its way: nothing to wait for.
    presenter.wait_for_intervals();
    EXPECT_EQ(runner.finished, 1);
}

}  // namespace
}  // namespace velmora
