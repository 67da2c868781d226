#include "engine/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/temporary_files.h"

namespace velmora {
namespace {

// The count given to set_parallel_threads; 0 while none is.
std::atomic<int> chosen_threads{0};

// One per processor of the affinity mask, at most 8; read once, it does not change.
int processor_threads() {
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

// VELMORA_THREADS as a count of threads; 0 when it is unset or not a number from 1 to
// kMaxParallelThreads.
int environment_threads() {
    const char* const text = std::getenv("VELMORA_THREADS");
    if (text == nullptr) return 0;
    const std::string_view digits(text);
    int threads = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), threads);
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return threads >= 1 && threads <= kMaxParallelThreads ? threads : 0;
}

// The tasks of one run_tasks call.
struct Job {
    int count = 0;
    void (*task)(const void*, int) = nullptr;
    const void* context = nullptr;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_lock;
    std::exception_ptr failure;

    // Takes tasks until none is left or one failed.
    void work() {
        for (int k; !failed.load(std::memory_order_relaxed) && (k = next++) < count;) {
            try {
                task(context, k);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failure_lock);
                if (!failure) failure = std::current_exception();
                failed = true;
            }
        }
    }
};

// Set on the pool's threads and on a thread while it runs tasks: a loop started there
// runs on that thread alone.
thread_local bool inside_tasks = false;

// A thread that takes none of the signals that end the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT): they reach the program's own threads, so a handler that removes the temporary
// files runs on the thread that writes them, and no helper can write one anew while the
// handler removes it.
template <class Body>
std::thread thread_without_signals(Body body) {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ending, signal_number);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

// Threads made once and kept: each waits for a job, helps with it, and waits again.
class Pool {
  public:
    // Runs the job on the calling thread and `helpers` of the pool's threads; returns once
    // all of them left it. False, without running anything, when another thread holds the
    // pool.
    bool run(Job& job, int helpers) {
        std::unique_lock<std::mutex> owner(owner_, std::try_to_lock);
        if (!owner.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            while (static_cast<int>(threads_.size()) < helpers) {
                const int index = static_cast<int>(threads_.size());
                threads_.push_back(thread_without_signals([this, index] { serve(index); }));
                threads_.back().detach();
            }
            job_ = &job;
            helpers_ = helpers;
            busy_ = helpers;
            ++generation_;
        }
        wake_.notify_all();
        inside_tasks = true;
        job.work();
        inside_tasks = false;
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [this] { return busy_ == 0; });
        job_ = nullptr;
        return true;
    }

  private:
    void serve(int index) {
        inside_tasks = true;
        unsigned long seen = 0;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return generation_ != seen; });
            seen = generation_;
            if (index >= helpers_) continue;
            Job* const job = job_;
            hold.unlock();
            job->work();
            hold.lock();
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::mutex owner_;  // held by the thread whose job the pool runs
    std::mutex lock_;   // guards the fields below
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    Job* job_ = nullptr;
    int helpers_ = 0;  // threads 0 .. helpers_ - 1 take part in the job
    int busy_ = 0;     // of those, the ones still in it
    unsigned long generation_ = 0;
};

// Made on first use and never destroyed: its threads wait until the process ends, so no
// static destructor can find it gone.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

}  // namespace

int parallel_threads() {
    const int chosen = chosen_threads.load(std::memory_order_relaxed);
    if (chosen > 0) return chosen;
    const int from_environment = environment_threads();
    return from_environment > 0 ? from_environment : processor_threads();
}

void set_parallel_threads(int threads) {
    chosen_threads = std::clamp(threads, 0, kMaxParallelThreads);
}

Slices slices_of(long n, long min_slice) {
    Slices slices;
    slices.n = std::max(n, 0L);
    const long most = slices.n / std::max(min_slice, 1L);
    slices.count = static_cast<int>(std::clamp<long>(most, 1, parallel_threads()));
    return slices;
}

namespace detail {

void run_tasks(int count, int workers, void (*task)(const void*, int), const void* context) {
    Job job;
    job.count = count;
    job.task = task;
    job.context = context;
    const int helpers = std::min(count, workers) - 1;
    if (helpers <= 0 || inside_tasks || !pool().run(job, helpers)) {
        const bool was_inside = inside_tasks;
        inside_tasks = true;
        job.work();
        inside_tasks = was_inside;
    }
    if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace detail
}  // namespace velmora
