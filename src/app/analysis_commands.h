#pragma once

// "Save analysis…" and "Open analysis…" of "&File": the presenter side of a saved analysis
// (analysis/analysis_file.h). Saving records where the data came from and every choice
// made on them; opening reads the inputs again (warning by name about a file that changed
// or is missing), makes the same choices and calculates again. Results are never stored.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_file.h"
#include "app/main_presenter.h"

namespace velmora {

class ExcelHandlers;
class ExportPages;
class RdmlHandlers;
class WorkbookStore;

// The titles of the commands' dialogs and boxes.
inline constexpr const char* kSaveAnalysisTitle = "Save analysis";
inline constexpr const char* kOpenAnalysisTitle = "Open analysis";
// Told when there is nothing to save yet.
inline constexpr const char* kNothingToSave =
    "There is no analysis to save yet: read data first. An analysis keeps where the data came "
    "from and the choices made on them.";

// The first command-line argument that names a saved analysis (ends in ".velmora", any
// letter case), if any.
std::optional<std::string> analysis_argument(const std::vector<std::string>& args);

// The file a saved analysis chosen as `path` is written to: `path` with ".velmora" added
// unless it ends so.
std::string analysis_target(const std::string& path);

class AnalysisCommands {
  public:
    // `store` is the built-in workbook store (workbook files are opened into it);
    // `export_pages` may be null (no case export).
    AnalysisCommands(Tmainform& form, ExcelHandlers& excel, RdmlHandlers& rdml,
                     ExportPages* export_pages, WorkbookStore& store);

    // The spreadsheet chosen now ("builtin" or "calc") and the choice of one; unset, the
    // built-in store and no choice.
    std::function<std::string()> spreadsheet;
    std::function<void(const std::string&)> choose_spreadsheet;

    // What the window holds now, as a saved analysis; every input hashed now.
    SavedAnalysis capture() const;

    // "Save analysis…": chooses the file and writes capture() into it. The dialog suggests
    // the analysis saved or opened last, else "analysis.velmora" beside the first input.
    void SaveAnalysis1Click();
    // "Open analysis…": chooses a file and opens it.
    void OpenAnalysis1Click();
    // Opens a saved analysis: a new analysis, the blocks read again, the choices made,
    // then "Calculate". Stops with a message at a file that cannot be read, a missing
    // input or a block that cannot be read; warns of inputs that changed and of choices
    // whose columns the data no longer hold.
    void open_analysis(const std::string& path);

  private:
    // Reads the blocks; false (after a message) when one could not be read.
    bool read_blocks(const SavedAnalysis& analysis);
    // Makes the definition, selection and apply choices; the headers not found go to
    // `missing`.
    void choose_definition(const SavedAnalysis& analysis, std::vector<std::string>& missing);
    void choose_export(const SavedAnalysis& analysis, std::vector<std::string>& missing);
    void choose_rdml_settings(const SavedAnalysis& analysis);

    Tmainform& form_;
    ExcelHandlers& excel_;
    RdmlHandlers& rdml_;
    ExportPages* export_pages_;
    WorkbookStore& store_;
    // The analysis file saved or opened last.
    std::string last_file_;
};

}  // namespace velmora
