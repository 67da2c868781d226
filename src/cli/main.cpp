#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "engine/temporary_files.h"

namespace {

// Installs the handler that removes the writers' temporary files for the signals that
// end a run from outside. A signal the program was started with ignored (nohup, a
// background job) stays ignored.
void install_cleanup_handlers() {
    struct sigaction action {};
    action.sa_handler = &velmora::remove_files_and_reraise;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&action.sa_mask, signal_number);
    }
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction previous {};
        ::sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write fails and is reported, instead of the signal ending
    // the program with a temporary file left behind.
    ::signal(SIGXFSZ, SIG_IGN);
    // A write into a connection that the office dropped must fail, not end the program.
    ::signal(SIGPIPE, SIG_IGN);
    install_cleanup_handlers();
    velmora::leave_tables_to_exit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::run_cli(args, std::cout, std::cerr);
}
