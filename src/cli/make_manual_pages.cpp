// Writes the manual pages velmora-cli(1) and velmora(1) from the option table and the help
// pages; the build runs it: make_manual_pages CLI_PAGE WINDOW_PAGE [EXAMPLES_FOLDER], the
// folder where the package installs the examples that velmora-cli(1) runs.
#include <fstream>
#include <iostream>

#include "cli/help_pages.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: make_manual_pages CLI_PAGE WINDOW_PAGE [EXAMPLES_FOLDER]\n";
        return 2;
    }
    std::ofstream(argv[1], std::ios::binary)
        << (argc == 4 ? velmora::cli_manual_page(argv[3]) : velmora::cli_manual_page());
    std::ofstream(argv[2], std::ios::binary) << velmora::window_manual_page();
    std::ifstream cli(argv[1]);
    std::ifstream window(argv[2]);
    if (!cli || !window) {
        std::cerr << "make_manual_pages: cannot write " << argv[1] << " and " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
