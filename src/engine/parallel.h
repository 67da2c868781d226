#pragma once

#include <algorithm>
#include <thread>
#include <vector>

namespace velmora {

// The threads that one large loop of a calculation may use.
inline int parallel_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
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
