#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plots/picture_models.h"

namespace velmora::plots {

// What the report tells beside the model's own tables.
struct ReportContext {
    std::vector<std::string> input_files;  // paths of the data read, in reading order
    // Every message the user met during the reading and the calculation: title, text.
    std::vector<std::pair<std::string, std::string>> warnings;
    std::string program_version;
    std::string date;  // when the report was written, as it is to be shown
    char decimal_separator = '.';
    unsigned long long seed = 0;  // of the bootstrap, shown with the intervals
};

// SHA-256 of a file's bytes as 64 lower-case hex digits; empty when it cannot be read.
std::string file_sha256(const std::string& path);

// One self-contained HTML page (inline style and SVG pictures, no scripts, nothing
// fetched): the inputs with their sizes and checksums, the definition of the correction,
// the warnings met, the factors with their intervals, the factor table, the history, the
// ratio table with the origin of every ratio, the pictures, the program version and the
// date. The page is well-formed XML, so that it can be read back as such.
std::string report_html(const PictureSource& source, const ReportContext& context,
                        const std::string& condition = {});

}  // namespace velmora::plots
