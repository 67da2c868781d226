#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_run.h"

int main(int argc, char** argv) {
    // Past a file size limit a write fails and is reported, instead of the signal ending
    // the program with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    velmora::leave_tables_to_exit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::run_cli(args, std::cout, std::cerr);
}
