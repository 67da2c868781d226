#pragma once

// The main window's handlers of the RDML import: reading and adding RDML 1.2 files, and
// the efficiency-corrected Cq that a calculation on RDML data runs. They work on the
// window's presenter; the view runs them through Tmainform::run():
//     form.run([&] { rdml.ReadRDMLData1Click(); });

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/added_sources.h"
#include "app/choose_xml_dialog.h"
#include "app/main_presenter.h"
#include "rdml/rdml12_reader.h"
#include "rdml/rdml_import.h"

namespace velmora {

class SettingsStore;

// The filter of the open dialog `OpenDialogRDML`.
inline constexpr const char* kRdmlFileFilter = "RDML files (*.rdml)|*.rdml";

// Said when RDML files are to be read into a table of workbook data.
inline constexpr const char* kRdmlAfterWorkbookData =
    "The table holds data read from a workbook, to which RDML files cannot be added. Start "
    "a \"New analysis\" to read RDML files.";

// The RDML import handlers of the main window. While it lives, a calculation on RDML
// data runs its CalculateAfterRDMLInputButtonClick.
class RdmlHandlers {
  public:
    explicit RdmlHandlers(Tmainform& form);
    ~RdmlHandlers();
    RdmlHandlers(const RdmlHandlers&) = delete;
    RdmlHandlers& operator=(const RdmlHandlers&) = delete;

    // Runs `TChooseXMLForm` modally when an archive lacks "rdml_data.xml" and holds
    // several XML entries; unset, the first XML entry is taken.
    RunChooseXmlForm choose_xml;
    // The progress window `TRDML12`: called with the reader when the window is shown and
    // whenever its bar moves, and with nullptr when the window is released (on every
    // path). The view shows the caption and the bar and repaints.
    std::function<void(const TRDML12*)> progress;

    // Asks for the efficiency of targets that have neither an efficiency nor curves,
    // with 2 as the default answer; nothing (cancelled) reads them with 2. Unset: 2.
    std::function<std::optional<double>()> ask_efficiency;

    // "Analyse amplification curves:" and its choices, in the order of CurveChoice.
    static constexpr const char* curves_caption = "Analyse amplification curves:";
    static std::vector<std::string> curve_choice_captions();
    // The settings key of the choice and its values ("auto", "always", "never").
    static constexpr const char* curves_setting_key = "rdml curves";
    // When the import analyses amplification curves.
    CurveChoice curves() const { return curves_; }
    // Takes the choice kept in the settings; "when values are missing" when none is kept.
    void load_curves(const SettingsStore& settings);
    // Sets the choice and keeps it in the settings.
    void choose_curves(CurveChoice choice, SettingsStore& settings);

    // The decimal separator found in the last file read, and the process-wide one that
    // was in force before the import (restored when it ends).
    char rdmlseparator = '.';
    char savedseparator = '.';

    // "Read &Data from RDML" and "Add Data &From RDML": the first file starts a new data
    // table, every further one is added; the runs are numbered in the column "Run". An
    // import that read more than one plain RDML 1.2 run says what it read and assumed.
    void ReadRDMLData1Click();
    // What the read does once the file is chosen; also used to read a saved analysis.
    // The status bar says which runs the file became.
    void read_file(const std::string& path);
    // Reads `files` in their order as if they were chosen in the open dialog at once;
    // the status bar says which runs they became. While the table holds workbook data
    // (neither RDML item is shown) nothing is read and the user is told why.
    void read_files(const std::vector<std::string>& files);
    // "Calculate after RDML Input": appends "Overall_Eff" and "CqCorr" from the corrected
    // starting quantities "r_N0" and the amplicon efficiencies.
    void CalculateAfterRDMLInputButtonClick();

  private:
    // Reads one file as the first of a new table or as further runs; what the status
    // bar says of it ("plate1.rdml read as run 1"), nothing when it was not read.
    std::optional<std::string> read_one(const std::string& file);

    Tmainform& form_;
    CurveChoice curves_ = CurveChoice::when_missing;
    // The files of the runs of the current table.
    AddedSources added_files_;
};

}  // namespace velmora
