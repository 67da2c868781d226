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
    // The same for a file already chosen (one named on the window's command line).
    void read_rdml_file(const std::string& file);
    // "Calculate after RDML Input": appends "Overall_Eff" and "CqCorr" from the corrected
    // starting quantities "r_N0" and the amplicon efficiencies.
    void CalculateAfterRDMLInputButtonClick();

  private:
    Tmainform& form_;
    CurveChoice curves_ = CurveChoice::when_missing;
    // The files of the runs of the current table.
    AddedSources added_files_;
};

}  // namespace velmora
