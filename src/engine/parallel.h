#pragma once

namespace velmora {

// The most threads a loop may be given by set_parallel_threads or VELMORA_THREADS.
inline constexpr int kMaxParallelThreads = 64;

// The threads that one large loop of the engine uses: the number given to
// set_parallel_threads, else the number in the environment variable VELMORA_THREADS (1 to
// kMaxParallelThreads; anything else there is ignored), else one per processor the process
// may run on (its affinity mask), at most 8. Results never depend on it.
int parallel_threads();

// Sets the threads of the loops that start from now on; 0 returns to VELMORA_THREADS or the
// processors. Values above kMaxParallelThreads are taken as that; negative ones as 0.
void set_parallel_threads(int threads);

namespace detail {
// Runs task(context, k) for k = 0 .. count - 1 on up to `workers` threads at once: the
// calling thread and the engine's pool (made on first use, kept for the process). A call
// from inside a task, or while another thread uses the pool, runs its tasks on the calling
// thread. After the first exception no further task starts; once every running task has
// ended, that exception is thrown on the calling thread.
void run_tasks(int count, int workers, void (*task)(const void*, int), const void* context);
}  // namespace detail

// Runs body(k) for every task k = 0 .. count - 1, up to `threads` of them at once, each
// exactly once, in no fixed order across threads (on one thread in ascending order). Tasks
// must not wait for each other. The first exception of a task is rethrown here once all
// tasks stopped.
template <class Body>
void for_tasks(int count, const Body& body, int threads = parallel_threads()) {
    if (count <= 0) return;
    detail::run_tasks(
        count, threads, [](const void* context, int k) { (*static_cast<const Body*>(context))(k); },
        &body);
}

// The fewest rows (of a table, values, groups) that a loop gives a slice of their own:
// enough work that handing the slice to a thread of the pool costs little beside it.
inline constexpr long kRowsPerSlice = 25000;

// [0, n) cut into `count` consecutive slices of about equal size, for loops that keep
// something per slice: slice k is [begin(k), end(k)).
struct Slices {
    long n = 0;
    int count = 1;
    long begin(int k) const { return n * k / count; }
    long end(int k) const { return begin(k + 1); }
};

// As many slices as threads, each of at least `min_slice` items (so one slice for fewer
// than 2 * min_slice items).
Slices slices_of(long n, long min_slice);

// Runs body(k, begin, end) for every slice k of `slices`, the slices at once on the threads.
template <class Body>
void for_slices(const Slices& slices, const Body& body) {
    for_tasks(slices.count, [&](int k) { body(k, slices.begin(k), slices.end(k)); });
}

// Runs body(begin, end) over slices of [0, n) of at least `min_slice` items, at once on the
// threads.
template <class Body>
void for_slices(long n, long min_slice, const Body& body) {
    for_slices(slices_of(n, min_slice), [&](int, long begin, long end) { body(begin, end); });
}

}  // namespace velmora
