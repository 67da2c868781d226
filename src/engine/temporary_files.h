#pragma once

#include <signal.h>

#include <string>

namespace velmora {

// The cleanup list: temporary files that must not outlive a process ended by SIGINT,
// SIGTERM, SIGHUP or SIGQUIT. Libraries put the files they make into it and take them
// out once the files are gone or renamed; they install no signal handler. Only main()
// does, with `remove_files_and_reraise` as the handler of those four signals.
//
// A handler may only touch lock-free atomics and call async-signal-safe functions, so
// the list is a fixed array of path buffers, each with an atomic state.

// Holds one path in the cleanup list for its life; the file itself is left alone (its
// owner removes or renames it). Moves pass the place on.
class CleanupRegistration {
  public:
    CleanupRegistration() = default;
    // Puts `path` into the list before the file exists, so that no signal finds the
    // file unlisted. Throws std::length_error when the path is longer than a place of
    // the list holds, std::runtime_error when every place is taken.
    explicit CleanupRegistration(const std::string& path);
    ~CleanupRegistration() { release(); }
    CleanupRegistration(CleanupRegistration&& other) noexcept;
    CleanupRegistration& operator=(CleanupRegistration&& other) noexcept;
    CleanupRegistration(const CleanupRegistration&) = delete;
    CleanupRegistration& operator=(const CleanupRegistration&) = delete;

    // Takes the path out of the list now (the file was removed or took its final name).
    void release() noexcept;

  private:
    friend int make_listed_file(std::string& path_template, int suffix_length,
                                CleanupRegistration& registration);

    int slot_ = -1;
};

// Creates a new, empty file from a mkstemps() template (`suffix_length` characters after
// the "XXXXXX"), puts its path into the list and returns the descriptor, open for
// reading and writing; `path_template` then holds the file's path. The four signals
// are held off in the calling thread meanwhile, and a handler on another thread waits
// until the file is listed, so no signal finds the file made but unlisted. Returns -1 with errno
// set when the file cannot be made (ENAMETOOLONG for a path the list cannot hold, EMFILE when the
// list is full); the registration is then empty.
int make_listed_file(std::string& path_template, int suffix_length,
                     CleanupRegistration& registration);

// Unlinks every file of the cleanup list, after waiting for places that other threads
// are filling. Async-signal-safe.
void remove_listed_files() noexcept;

// The handler main() installs for SIGINT, SIGTERM, SIGHUP and SIGQUIT: unlinks the
// files of the cleanup list, then ends the process by the signal's default action, so
// the parent sees the signal as the cause of the end.
extern "C" void remove_files_and_reraise(int signal_number);

// The four signals that end a run from outside, as a set.
sigset_t ending_signals();

// What main() calls to install `remove_files_and_reraise` for the ending signals. A signal
// the program was started with ignored (nohup, a background job) stays ignored.
void install_cleanup_handlers();

}  // namespace velmora
