#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/correction_model.h"

namespace velmora {

// An RDML input that cannot be imported; the one-line message names the file.
class RdmlInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// True when an input is read as an RDML file: its name ends in .rdml (letter case
// ignored).
bool is_rdml_input(const std::string& path);

// Imports RDML 1.2 files into the model's tables in the order given, as the window's
// "Read &Data from RDML" and "Add Data &From RDML" do: the first file builds the data
// table, the amplicon table `AmpliconsSG` and the tissue table, every further file is
// appended and the files are numbered in the column "Run". An archive without
// "rdml_data.xml" gives up its first XML entry. While a file is read the process-wide
// decimal separator is the one found in the file; the numbers the import writes into the
// tables use `table_separator`, the separator the rest of the run reads and writes.
// Marks the model's data as RDML data. Throws RdmlInputError at the first file that is
// refused (unreadable archive, a version other than 1.2, a reading failure, an annotation
// structure that differs from the first file's); the tables then hold the files before it.
// Returns the experiment id of every file, in the order given.
std::vector<std::string> read_rdml_inputs(const std::vector<std::string>& paths,
                                          CorrectionModel& model, char table_separator);

}  // namespace velmora
