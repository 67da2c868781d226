#include "rdml/temp_xml_file.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "rdml/rdml_error.h"

namespace velmora {
namespace {

// The temporary files that exist, for the handler of SIGINT and SIGTERM. A handler may
// only touch lock-free atomics and call async-signal-safe functions, so the list is a
// fixed array of path buffers, each with a state: free, being filled, or holding a path.
constexpr int kSlots = 32;
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot slots[kSlots];
struct sigaction previous_int;
struct sigaction previous_term;

extern "C" void remove_temporary_files(int signal_number) {
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == kHeld) ::unlink(slot.path);
    }
    // Hands the signal on to what was installed before, which ends the process by default.
    ::sigaction(signal_number, signal_number == SIGINT ? &previous_int : &previous_term, nullptr);
    ::raise(signal_number);
}

// Installs the handler once, for each signal the process does not ignore (a program
// started with SIGINT ignored keeps ignoring it).
void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = &remove_temporary_files;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        action.sa_flags = SA_RESTART;
        for (const auto& [signal_number, previous] :
             {std::pair{SIGINT, &previous_int}, std::pair{SIGTERM, &previous_term}}) {
            ::sigaction(signal_number, nullptr, previous);
            if (previous->sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
        }
    });
}

// Takes a free slot and marks it as being filled; -1 when every slot is taken.
int reserve_slot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

TempXmlFile::TempXmlFile() {
    install_handler();
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw RdmlError("No temporary folder: " + error.message());
    std::string name = (folder / "velmora-XXXXXX.xml").string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (buffer.size() > PATH_MAX) {
        throw RdmlError("Cannot create a temporary file in " + folder.string() +
                        ": the folder's path is too long");
    }
    // The slot is taken before the file is made, and holds its path right after.
    const int slot = reserve_slot();
    if (slot < 0) {
        throw RdmlError("Cannot create a temporary file in " + folder.string() +
                        ": too many temporary files at once");
    }
    const int descriptor = mkstemps(buffer.data(), 4);
    if (descriptor < 0) {
        const int reason = errno;
        slots[slot].state.store(kFree, std::memory_order_release);
        throw RdmlError("Cannot create a temporary file in " + folder.string() + ": " +
                        std::strerror(reason));
    }
    std::memcpy(slots[slot].path, buffer.data(), buffer.size());
    slots[slot].state.store(kHeld, std::memory_order_release);
    ::close(descriptor);
    path_.assign(buffer.data());
    slot_ = slot;
}

TempXmlFile::~TempXmlFile() {
    remove();
}

TempXmlFile::TempXmlFile(TempXmlFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), slot_(std::exchange(other.slot_, -1)) {}

TempXmlFile& TempXmlFile::operator=(TempXmlFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void TempXmlFile::remove() noexcept {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
    if (slot_ >= 0) {
        slots[slot_].state.store(kFree, std::memory_order_release);
        slot_ = -1;
    }
}

}  // namespace velmora
