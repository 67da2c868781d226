#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "engine/temporary_files.h"

namespace {}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write fails and is reported, instead of the signal ending
    // the program with a temporary file left behind.
    ::signal(SIGXFSZ, SIG_IGN);
    // A write into a connection that the office dropped must fail, not end the program.
    ::signal(SIGPIPE, SIG_IGN);
    velmora::install_cleanup_handlers();
    velmora::leave_tables_to_exit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::run_cli(args, std::cout, std::cerr);
}
