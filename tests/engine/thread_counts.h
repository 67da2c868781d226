#pragma once

// Tests of threaded engine code run once per thread count: 1 (everything on the calling
// thread), 2, 3 (slices that do not divide evenly) and 8.

#include <gtest/gtest.h>

#include "engine/parallel.h"

namespace velmora::testing {

inline constexpr int kThreadCounts[] = {1, 2, 3, 8};

// Sets the engine's thread count for the scope; the default comes back at its end.
class ScopedThreads {
  public:
    explicit ScopedThreads(int threads) { set_parallel_threads(threads); }
    ~ScopedThreads() { set_parallel_threads(0); }
    ScopedThreads(const ScopedThreads&) = delete;
    ScopedThreads& operator=(const ScopedThreads&) = delete;
};

// A fixture whose parameter is the thread count its test runs at.
class AtThreads : public ::testing::TestWithParam<int> {
  protected:
    ScopedThreads threads_{GetParam()};
};

// The name of a test's instance: its thread count ("Threads/Suite.Test/8").
inline std::string thread_count_name(const ::testing::TestParamInfo<int>& info) {
    return std::to_string(info.param);
}

}  // namespace velmora::testing

// Runs every TEST_P of `suite` (a fixture derived from AtThreads) at each thread count.
#define VELMORA_AT_THREAD_COUNTS(suite)                                              \
    INSTANTIATE_TEST_SUITE_P(Threads, suite,                                         \
                             ::testing::ValuesIn(::velmora::testing::kThreadCounts), \
                             ::velmora::testing::thread_count_name)
