#pragma once

// The main window's handlers of the RDML import: reading and adding RDML 1.2 files, and
// the efficiency-corrected Cq that a calculation on RDML data runs. They work on the
// window's presenter; the view runs them through Tmainform::run():
//     form.run([&] { rdml.ReadRDMLData1Click(); });

#include <functional>

#include "app/added_sources.h"
#include "app/choose_xml_dialog.h"
#include "app/main_presenter.h"
#include "rdml/rdml12_reader.h"

namespace velmora {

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

    // The decimal separator found in the last file read, and the process-wide one that
    // was in force before the import (restored when it ends).
    char rdmlseparator = '.';
    char savedseparator = '.';

    // "Read &Data from RDML" and "Add Data &From RDML": the first file starts a new data
    // table, every further one is added and numbered in the column "Run".
    void ReadRDMLData1Click();
    // "Calculate after RDML Input": appends "Overall_Eff" and "CqCorr" from the corrected
    // starting quantities "r_N0" and the amplicon efficiencies.
    void CalculateAfterRDMLInputButtonClick();

  private:
    Tmainform& form_;
    // The files of the runs of the current table.
    AddedSources added_files_;
};

}  // namespace velmora
