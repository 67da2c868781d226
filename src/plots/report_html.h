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
    unsigned long long seed = 0;   // of the bootstrap, shown with the intervals
    double interval_level = 0.95;  // the share of the bootstrap rounds an interval holds
    // How the values were obtained from the amplification curves when a curve analysis
    // ran before the correction (its method and settings, as one sentence without its
    // full stop, e.g. "the amplification curves were analysed by ... with ..."); empty
    // when the values were read as they are.
    std::string curve_analysis;
    // Above this many sessions the ratio table is left out (the ratio picture still shows
    // every cell); a page of n x n cells grows fast.
    int ratio_table_limit = 400;
};

// The most pictures "Curves" a report holds (the page and the PDF): one per analysed run
// and target, each a picture of its own.
inline constexpr size_t kReportCurves = 24;

// SHA-256 of a file's bytes as 64 lower-case hex digits; empty when it cannot be read.
std::string file_sha256(const std::string& path);

// One self-contained HTML page (inline style and SVG pictures, no scripts, nothing
// fetched): a summary with its verdict, a methods paragraph made from what the run did,
// the design of the sessions, the inputs with their sizes and checksums, the definition
// of the correction, the warnings met, the factors with their intervals, the factor
// table, the history, the ratio table with the origin of every ratio, the pictures, the
// program version and the date. Numbers show 4 significant digits, the full number in
// the cell's title. The page is well-formed XML, so that it can be read back as such.
std::string report_html(const PictureSource& source, const ReportContext& context,
                        const std::string& condition = {});

// The report's text for print, for the PDF's text layout: the page without its pictures
// and inputs, its tables with their borders as attributes, the ratio table in blocks of
// columns that fit a page (left to the picture above 40 sessions).
std::string report_print_html(const PictureSource& source, const ReportContext& context);
// The appendix for print: the inputs with their sizes and SHA-256 checksums.
std::string report_inputs_html(const ReportContext& context);

}  // namespace velmora::plots
