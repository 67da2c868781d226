#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "rdml/rdml_file_import.h"
#include "rdml/rdml_import.h"

namespace velmora {

// An RDML input that cannot be imported; the one-line message names the file.
class RdmlInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// True when an input is read as an RDML file: its name ends in .rdml (letter case
// ignored).
bool is_rdml_input(const std::string& path);

// How RDML inputs are completed: when their curves are analysed, and the efficiency of
// targets that have neither an efficiency nor curves.
struct RdmlInputChoices {
    CurveChoice curves = CurveChoice::when_missing;
    double efficiency = 2.0;
    // The analysed curves are kept for the picture "Curves" (--plots and the reports).
    bool keep_curves = false;
};

// Imports RDML files (versions 1.0 to 1.3) into the model's tables in the order given, as
// the window's "Read &Data from RDML" and "Add Data &From RDML" do: the first file builds
// the data table, the amplicon table `amplicon_table` and the tissue table, every further
// file is appended, and the runs of all files are numbered in the column "Run". An
// archive without "rdml_data.xml" gives up its XML entry whose root is rdml. What an
// import read and analysed or assumed (rdml_import_summary) goes to `notes`, one line per
// file, "FILE: ...". While a file is read the process-wide
// decimal separator is the one found in the file; the numbers the import writes into the
// tables use `table_separator`, the separator the rest of the run reads and writes.
// Marks the model's data as RDML data. Throws RdmlInputError at the first file that is
// refused (unreadable archive, a version other than 1.2, a reading failure, an annotation
// structure that differs from the first file's); the tables then hold the files before it.
// Returns the experiment ids of every file (of each experiment with runs), in the order
// given. What the curve analyses of all files found, and the curves kept, are added to
// `curves` when given.
std::vector<std::string> read_rdml_inputs(const std::vector<std::string>& paths,
                                          CorrectionModel& model, char table_separator,
                                          const RdmlInputChoices& choices = {},
                                          std::ostream* notes = nullptr,
                                          RdmlCurveRecord* curves = nullptr);

}  // namespace velmora
