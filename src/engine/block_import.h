#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/data_table.h"

namespace velmora {

// Texts of the block checks, shown to the user as warning messages.
inline constexpr const char* kReservedRunFc =
    "Column header RunFC is a reserved word and therefore not allowed. Please rename this "
    "column in your Excel files.";
inline constexpr const char* kEmptyHeader =
    "A column in your Excel file has no header. Please name this column in your Excel files.";
inline constexpr const char* kStructureDiffers =
    "Column structure differs from already imported data. This import is ignored.";
inline constexpr const char* kStructureFits =
    "Column structure fits with already imported data. Data are added.";
inline constexpr const char* kNoCases =
    "The block holds no cases: it needs a header row and at least one case row.";

// The header of the run-number column of appended blocks.
inline constexpr const char* kRunColumn = "RunFC";

// A refused block. The message is one of the texts above; the data table is unchanged.
class BlockImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A rectangular block of cell texts as read from a sheet or file: row 0 the headers,
// every further row one case. Rows shorter than the header row count as ending in empty
// cells.
using TextBlock = std::vector<std::vector<std::string>>;
// The same block column by column: every column of one length, row 0 its header.
using ColumnBlock = std::vector<TextColumn>;

// What the reader keeps between blocks. The window holds one for its life, the command
// line one per run.
struct BlockReadState {
    bool firstexcelread = true;  // the next block builds a new table
    int runcounter = 0;          // blocks read so far
};

// Result of a block that was taken into the table.
struct BlockReadResult {
    // Set when the block was appended: the information message "Column structure fits
    // with already imported data. Data are added.", to be shown to the user.
    std::optional<std::string> information;
    // True when the table now has the "RunFC" column at column 2, which becomes the
    // session column.
    bool run_column = false;
    // Rows at the end of the block that were empty in every column and were not read;
    // when there are any, `information` says how many.
    int empty_rows_left_out = 0;
};

// The information text that names the empty rows left out at the end of a block.
std::string empty_rows_text(int count);

// The reserved-name and empty-header checks of a block's header row; throws
// BlockImportError with the first failing check's text.
void check_block_headers(const std::vector<std::string>& headers);

// For an appended block: throws BlockImportError (kStructureDiffers) unless every header,
// trimmed and ignoring case, equals the table's header at the same variable position
// (after "RunFC" when the table already has it). Table columns beyond the block's are
// not compared.
void check_block_structure(const DataTable& table, const std::vector<std::string>& headers,
                           const BlockReadState& state);

// Takes a block into the data table. On the first block (state.firstexcelread) the table
// is rebuilt as "case", "included" and the block's trimmed headers; later blocks are
// appended below the existing cases, and the second block inserts "RunFC" at column 2
// (block numbers "1", "2", ... per case). Rows at the end of the block whose cells are
// all blank are not read, so they cannot form a false session of missing values; a block
// left without cases is refused. Cell texts are trimmed; an empty cell receives `missval`. Case
// numbers run on from the existing rows; "included" stays empty. On success the state advances
// (firstexcelread false, runcounter + 1).
//
// The caller shows the messages: a refused block raises BlockImportError with the exact
// text and leaves table and state unchanged; the information text of an append is
// returned. The window's reset of a first read (interface state 1) is the caller's, done
// before this call.
BlockReadResult add_block(DataTable& table, BlockReadState& state, const TextBlock& block,
                          const std::string& missval);
// The same for a block of columns, which are taken over where their texts need no change.
BlockReadResult add_block(DataTable& table, BlockReadState& state, ColumnBlock block,
                          const std::string& missval);

}  // namespace velmora
