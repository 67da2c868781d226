#include "engine/temporary_files.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora {
namespace {

constexpr int kSlots = 32;
// A place is free, being filled, holding a path, or claimed by a handler that is
// removing its file (the process then ends; the place is never given out again).
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2, kClaimed = 3 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot slots[kSlots];

// Takes a free place and marks it as being filled; -1 when every place is taken.
int reserve_slot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
            return i;
        }
    }
    return -1;
}

// Holds the four signals off in the calling thread while a place is filled. A handler
// that runs on another thread meanwhile waits for the place to be filled; one on this
// thread would wait for ever, so it must not run here before the place is.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signal_number);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

// How long a handler waits for a place that another thread fills: far longer than a
// mkstemps() or a copy of a path takes, but bounded, so a stopped thread cannot keep the
// process from ending.
constexpr long kFillingPatience = 1'000'000'000;

}  // namespace

CleanupRegistration::CleanupRegistration(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        throw std::length_error("the temporary file's path '" + path + "' is too long");
    }
    const SignalsHeld held;
    const int slot = reserve_slot();
    if (slot < 0) throw std::runtime_error("too many temporary files at once");
    std::memcpy(slots[slot].path, path.c_str(), path.size() + 1);
    slots[slot].state.store(kHeld, std::memory_order_release);
    slot_ = slot;
}

CleanupRegistration::CleanupRegistration(CleanupRegistration&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

CleanupRegistration& CleanupRegistration::operator=(CleanupRegistration&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void CleanupRegistration::release() noexcept {
    if (slot_ < 0) return;
    // A place a handler has claimed stays claimed: its process is ending.
    int expected = kHeld;
    slots[slot_].state.compare_exchange_strong(expected, kFree, std::memory_order_release);
    slot_ = -1;
}

int make_listed_file(std::string& path_template, int suffix_length,
                     CleanupRegistration& registration) {
    registration.release();
    if (path_template.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::vector<char> buffer(path_template.begin(), path_template.end());
    buffer.push_back('\0');
    int descriptor = -1;
    int reason = 0;
    {
        const SignalsHeld held;
        const int slot = reserve_slot();
        if (slot < 0) {
            errno = EMFILE;
            return -1;
        }
        descriptor = ::mkstemps(buffer.data(), suffix_length);
        reason = errno;
        if (descriptor >= 0) {
            std::memcpy(slots[slot].path, buffer.data(), buffer.size());
            slots[slot].state.store(kHeld, std::memory_order_release);
            registration.slot_ = slot;
        } else {
            slots[slot].state.store(kFree, std::memory_order_release);
        }
    }
    if (descriptor < 0) {
        errno = reason;
        return -1;
    }
    path_template.assign(buffer.data());
    return descriptor;
}

void remove_listed_files() noexcept {
    for (Slot& slot : slots) {
        for (long wait = 0; wait < kFillingPatience; ++wait) {
            if (slot.state.load(std::memory_order_acquire) != kFilling) break;
        }
        int expected = kHeld;
        if (slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) {
            ::unlink(slot.path);
        }
    }
}

extern "C" void remove_files_and_reraise(int signal_number) {
    remove_listed_files();
    // The signal is blocked while its handler runs: raised again with the default action,
    // it ends the process as soon as the handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    ::raise(signal_number);
}

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&set, signal_number);
    return set;
}

void install_cleanup_handlers() {
    struct sigaction action {};
    action.sa_handler = &remove_files_and_reraise;
    action.sa_mask = ending_signals();
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction previous {};
        ::sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace velmora
