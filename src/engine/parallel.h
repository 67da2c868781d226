#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace velmora {

// The threads that one large loop of a calculation may use: one per processor the process
// may run on (a process bound to fewer than the machine has gets no more threads than
// those), at most 8.
inline int parallel_threads() {
    static const int threads = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                              ? CPU_COUNT(&allowed)
                              : static_cast<int>(std::thread::hardware_concurrency());
        return std::clamp(cores, 1, 8);
    }();
    return threads;
}

// Runs body(0) ... body(threads - 1) at once, body(0) on the calling thread.
template <class Body>
void run_parallel(int threads, const Body& body) {
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads > 1 ? threads - 1 : 0));
    for (int t = 1; t < threads; ++t) helpers.emplace_back([&body, t] { body(t); });
    body(0);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace velmora
