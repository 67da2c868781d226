#pragma once

#include <functional>
#include <string>

namespace velmora {

// How a function run in a child process ended.
struct ChildOutcome {
    bool exited = false;  // ended by _exit (the function returned or threw)
    int exit_code = 0;    // 0 when the function returned, 1 when it threw
    int signal = 0;       // the signal that ended the child, else 0
    std::string text;     // what the function returned, or the exception's message
    long peak_kb = 0;     // the child's peak resident memory
};

// Runs `body` in a forked child, so that a crash, a stack overflow or a memory bomb
// ends only the child and its peak memory can be measured by itself (wait4). Unless the
// build uses AddressSanitizer, the child's address space is limited to `memory_limit_mb`
// so that a regression fails quickly instead of swapping the machine.
ChildOutcome run_in_child(const std::function<std::string()>& body, long memory_limit_mb = 2048);

}  // namespace velmora
