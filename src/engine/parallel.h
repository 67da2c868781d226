#pragma once

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <type_traits>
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

// Stands in for the engine's thread setting until it lands: takes the count and ignores it.
inline void set_parallel_threads(int) {}

// Runs body(0) ... body(threads - 1) at once, body(0) on the calling thread.
template <class Body>
void run_parallel(int threads, const Body& body) {
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads > 1 ? threads - 1 : 0));
    for (int t = 1; t < threads; ++t) helpers.emplace_back([&body, t] { body(t); });
    body(0);
    for (std::thread& helper : helpers) helper.join();
}

// Writes zeros over `bytes` bytes from `data` on up to `threads` threads. Fresh memory
// gets its pages mapped so, at once on several processors, instead of one page fault
// after the other on the thread that fills it first.
inline void zero_in_parallel(void* data, size_t bytes, int threads) {
    char* const begin = static_cast<char*>(data);
    run_parallel(threads, [&](int t) {
        const size_t from = bytes * static_cast<size_t>(t) / static_cast<size_t>(threads);
        const size_t to = bytes * static_cast<size_t>(t + 1) / static_cast<size_t>(threads);
        std::memset(begin + from, 0, to - from);
    });
}

// vector.assign(count, value); for a large vector into fresh memory whose pages were
// first mapped by zero_in_parallel.
template <class T>
void assign_large(std::vector<T>& vector, size_t count, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    constexpr size_t kLarge = size_t{4} << 20;
    if (count * sizeof(T) >= kLarge && parallel_threads() > 1) {
        std::vector<T>().swap(vector);
        vector.reserve(count);
        zero_in_parallel(vector.data(), count * sizeof(T), parallel_threads());
    }
    vector.assign(count, value);
}

}  // namespace velmora
