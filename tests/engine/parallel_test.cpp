#include "engine/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "thread_counts.h"

namespace velmora {
namespace {

// The processors this process may run on, at most 8: the count without any setting.
int allowed_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    EXPECT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    return std::min(CPU_COUNT(&allowed), 8);
}

// Sets VELMORA_THREADS (unset for nullopt) for the scope and puts back what was there.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("VELMORA_THREADS")) old_ = old;
        if (value) {
            setenv("VELMORA_THREADS", value->c_str(), 1);
        } else {
            unsetenv("VELMORA_THREADS");
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv("VELMORA_THREADS", old_->c_str(), 1);
        } else {
            unsetenv("VELMORA_THREADS");
        }
    }

  private:
    std::optional<std::string> old_;
};

TEST(ParallelThreads, SettingBeforeEnvironmentBeforeProcessors) {
    const int processors = allowed_processors();
    struct Case {
        std::optional<std::string> environment;
        int setting;
        int expected;  // 0: the processors
    };
    const Case cases[] = {
        {std::nullopt, 0, 0}, {"3", 0, 3},
        {"1", 0, 1},          {"64", 0, 64},
        {"65", 0, 0},  // beyond the most a loop may get
        {"0", 0, 0},          {"-2", 0, 0},
        {"", 0, 0},           {"4x", 0, 0},
        {" 4", 0, 0},         {"many", 0, 0},
        {"3", 5, 5},  // the setting wins over the environment
        {std::nullopt, 2, 2}, {std::nullopt, 500, kMaxParallelThreads},
        {"3", -1, 3},  // a negative setting is no setting
    };
    for (const Case& c : cases) {
        const ScopedEnvironment environment(c.environment);
        const testing::ScopedThreads threads(c.setting);
        EXPECT_EQ(parallel_threads(), c.expected > 0 ? c.expected : processors)
            << "VELMORA_THREADS=" << c.environment.value_or("(unset)") << ", set " << c.setting;
    }
    EXPECT_EQ(parallel_threads(), processors);
}

TEST(ParallelSlices, CoverEveryItemOnceInSlicesOfTheLeastSize) {
    const struct {
        long n;
        long min_slice;
    } cases[] = {{0, 10},  {1, 10},   {9, 10},         {19, 10}, {20, 10},
                 {21, 10}, {1000, 1}, {100003, 25000}, {7, 1},   {7, 0}};
    for (const int count : testing::kThreadCounts) {
        const testing::ScopedThreads threads(count);
        for (const auto& c : cases) {
            const Slices slices = slices_of(c.n, c.min_slice);
            const std::string what = std::to_string(c.n) + " items, slices of " +
                                     std::to_string(c.min_slice) + ", " + std::to_string(count) +
                                     " threads";
            ASSERT_GE(slices.count, 1) << what;
            EXPECT_LE(slices.count, count) << what;
            EXPECT_EQ(slices.begin(0), 0) << what;
            EXPECT_EQ(slices.end(slices.count - 1), c.n) << what;
            for (int k = 0; k < slices.count; ++k) {
                if (slices.count > 1) {
                    EXPECT_GE(slices.end(k) - slices.begin(k), std::max(c.min_slice, 1L)) << what;
                }
            }
            // With more threads than slices the loop takes as many slices as it may.
            if (c.n / std::max(c.min_slice, 1L) >= count) {
                EXPECT_EQ(slices.count, count) << what;
            }

            std::vector<std::atomic<int>> visits(static_cast<size_t>(c.n));
            std::vector<std::atomic<int>> slice_runs(static_cast<size_t>(slices.count));
            for_slices(slices, [&](int k, long begin, long end) {
                ++slice_runs[static_cast<size_t>(k)];
                EXPECT_EQ(begin, slices.begin(k));
                EXPECT_EQ(end, slices.end(k));
                for (long i = begin; i < end; ++i) ++visits[static_cast<size_t>(i)];
            });
            for (const auto& runs : slice_runs) EXPECT_EQ(runs.load(), 1) << what;
            for (long i = 0; i < c.n; ++i)
                ASSERT_EQ(visits[static_cast<size_t>(i)].load(), 1) << what << ": item " << i;
        }
    }
}

// The kernel's own number of the calling thread: unlike std::thread::id, not handed to
// a new thread as soon as an old one ended.
long thread_number() {
    return static_cast<long>(::syscall(SYS_gettid));
}

TEST(ParallelTasks, RunOnThreadsMadeOnce) {
    const testing::ScopedThreads threads(4);
    std::mutex lock;
    std::set<long> seen;
    for (int loop = 0; loop < 200; ++loop) {
        for_tasks(16, [&](int) {
            const std::lock_guard<std::mutex> hold(lock);
            seen.insert(thread_number());
        });
    }
    // The calling thread and at most three of the pool's, however many loops ran.
    EXPECT_LE(seen.size(), 4u);
}

TEST(ParallelTasks, OneThreadRunsTheTasksInOrderOnTheCaller) {
    const testing::ScopedThreads threads(1);
    const long caller = thread_number();
    std::vector<int> order;
    for_tasks(50, [&](int k) {
        EXPECT_EQ(thread_number(), caller);
        order.push_back(k);
    });
    std::vector<int> expected(50);
    for (int k = 0; k < 50; ++k) expected[static_cast<size_t>(k)] = k;
    EXPECT_EQ(order, expected);
}

class ParallelFaults : public testing::AtThreads {};

// A task that throws, on the calling thread or on one of the pool's: the exception
// reaches the caller once no task runs any more, and the pool goes on working.
TEST_P(ParallelFaults, FirstExceptionIsRethrownAfterAllTasksStopped) {
    for (const int failing : {0, 5, 63}) {
        std::atomic<int> running{0};
        std::atomic<int> started{0};
        int running_at_catch = -1;
        try {
            for_tasks(64, [&](int k) {
                ++running;
                ++started;
                // Some work, so that the other tasks are still running when one throws.
                volatile double spin = 0;
                for (int i = 0; i < 20000; ++i) spin = spin + i;
                if (k == failing) {
                    --running;
                    throw std::runtime_error("task " + std::to_string(k));
                }
                --running;
            });
            ADD_FAILURE() << "no exception from task " << failing;
        } catch (const std::runtime_error& error) {
            running_at_catch = running.load();
            EXPECT_EQ(std::string(error.what()), "task " + std::to_string(failing));
        }
        EXPECT_EQ(running_at_catch, 0) << "task " << failing;
        EXPECT_GE(started.load(), 1);

        // Several tasks throw: one of their exceptions arrives, and only one.
        try {
            for_tasks(32, [](int k) {
                if (k % 4 == 1) throw std::out_of_range(std::to_string(k));
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(std::stoi(error.what()) % 4, 1);
        }

        std::atomic<long> sum{0};
        for_slices(1000, 1, [&](long begin, long end) {
            for (long i = begin; i < end; ++i) sum += i;
        });
        EXPECT_EQ(sum.load(), 999L * 1000 / 2);
    }
}

// A loop inside a task, and loops started by several threads at once, run to the end
// (on the calling thread where the pool is taken) and see every item once.
TEST_P(ParallelFaults, NestedAndConcurrentLoopsComplete) {
    constexpr int kOuter = 12;
    constexpr long kInner = 5000;
    std::vector<std::atomic<int>> visits(static_cast<size_t>(kOuter * kInner));
    for_tasks(kOuter, [&](int k) {
        for_slices(kInner, 100, [&](long begin, long end) {
            for (long i = begin; i < end; ++i) ++visits[static_cast<size_t>(k * kInner + i)];
        });
    });
    for (const auto& v : visits) ASSERT_EQ(v.load(), 1);

    std::vector<long> sums(4, 0);
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&sums, c] {
            for (int loop = 0; loop < 50; ++loop) {
                std::atomic<long> sum{0};
                for_slices(2000, 10, [&](long begin, long end) {
                    for (long i = begin; i < end; ++i) sum += i;
                });
                sums[static_cast<size_t>(c)] += sum;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (const long sum : sums) EXPECT_EQ(sum, 50L * 1999 * 2000 / 2);
}

VELMORA_AT_THREAD_COUNTS(ParallelFaults);

}  // namespace
}  // namespace velmora
