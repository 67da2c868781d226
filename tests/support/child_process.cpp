/*
 * Runs a function in a forked process and brings its text, its way of ending and its peak memory
 * back to the caller. The text travels through a pipe, which the parent reads to the end before it
 * collects the child with wait4.
 */
#include "support/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

namespace velmora {
namespace {

// The sanitizers reserve far more address space than a limit on it leaves them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#else
constexpr bool kSanitizer = false;
#endif

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write to a pipe may take only part of the text, so the next round continues after the
        // bytes already accepted.
        done += static_cast<size_t>(n);
    }
}

}  // namespace

ChildOutcome run_in_child(const std::function<std::string()>& body, long memory_limit_mb) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("no fork");
    if (child == 0) {
        ::close(pipe_ends[0]);
        if (!kSanitizer) {
            // Shifting by 20 turns mebibytes into bytes: 2048 becomes 2147483648.
            const rlim_t bytes = static_cast<rlim_t>(memory_limit_mb) << 20;
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        int code = 0;
        std::string text;
        try {
            text = body();
        } catch (const std::exception& error) {
            code = 1;
            text = error.what();
        }
        write_all(pipe_ends[1], text);
        ::_exit(code);
    }
    ::close(pipe_ends[1]);
    ChildOutcome outcome;
    char buffer[4096];
    // Reading comes before waiting, because a child with more text than the pipe holds blocks
    // until someone reads. The end arrives once the child's write end is closed too.
    for (;;) {
        const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.text.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(status);
    // A child killed by a signal also gets 0 here, so check `exited` before taking 0 for success.
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.peak_kb = usage.ru_maxrss;
    return outcome;
}

}  // namespace velmora
