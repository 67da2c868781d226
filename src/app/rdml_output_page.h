#pragma once

// The main window's handlers of the RDML output: the efficiency per amplicon, the tissue
// annotation, the output checks and the two RDML writers. They work on the window's
// presenter; the view runs them through Tmainform::run():
//     form.run([&] { output.CalcMeanSEButtonClick(); });

#include <functional>
#include <string>

#include "app/main_presenter.h"

namespace velmora {

// Sub-pages of the page "Save Results to RDML" and of its page "Tissue Annotation".
enum RdmlSubPage { rdml_page_efficiency = 0, rdml_page_tissues = 1, rdml_page_export = 2 };
enum TissueSubPage { tissue_page_columns = 0, tissue_page_unique = 1 };

// The explanatory text of the page "RDML Export".
inline constexpr const char* kRdmlExportExplanation =
    "Corrected data can be saved as an RDML file. Data read from Excel first need the column "
    "choices of the page \"PCR Efficiency per Amplicon\" and the tissue columns of the page "
    "\"Tissue Annotation\". RDML 1.2 is recommended; RDML 1.1 can be chosen for downstream "
    "programs that need it. RDML 1.1 has no multi-item annotation, so the annotation "
    "columns are then joined into one tissue description.";

// What the user is told when the output checks pass.
inline constexpr const char* kRdmlChecksPassed =
    "The checks passed: the data are ready to be saved as RDML.";

// The RDML output handlers of the main window. While it lives, the RDML reader's and
// the tissue determination's output checks run its PrepareforRDMLOutput1Click.
class RdmlOutputHandlers {
  public:
    explicit RdmlOutputHandlers(Tmainform& form);
    ~RdmlOutputHandlers();
    RdmlOutputHandlers(const RdmlOutputHandlers&) = delete;
    RdmlOutputHandlers& operator=(const RdmlOutputHandlers&) = delete;

    // The progress windows `TRDML12` and `TRDML11`: called with the caption and the
    // reactions written so far of all when the window is shown and while it writes, and
    // with nullptr when it is released (on every path).
    std::function<void(const char* caption, int position, int count)> progress;
    // The full file name of the workbook active in the spreadsheet application, offered
    // (as .rdml) when the data came from Excel; unset or empty: none.
    std::function<std::string()> active_workbook_file;

    // "Calculate Mean and SE over plates".
    void CalcMeanSEButtonClick();
    // A column chosen in "annotation column:" (entry `index`).
    void AnnotColsCBChange(int index);
    // "remove column": the selected names leave the annotation list.
    void RemoveAnnotVarButtonClick();
    // "Determine Unique Tissues", then the output checks.
    void DetermineUniqueTissuesButtonClick();
    // "Change Tissue Annotation ": the annotation can be edited and determined again.
    void ChangeTissueAnnotsButtonClick();
    // The output checks, run after the RDML reads and the tissue determination: when they
    // pass, the RDML outputs are offered (true); else the failed check is shown with its
    // page.
    bool PrepareforRDMLOutput1Click();
    // "&Prepare for RDML Ouput" and "Check RDML Preparation": the checks, and when they
    // pass the user is told so (kRdmlChecksPassed, also in the status bar).
    void CheckRDMLPreparationButtonClick();
    // The chemistry and the version chosen; each runs the checks.
    void DyeStrCBChange(int index);
    void RDMLversionRGClick(int index);
    // "Create RDML File": the writer of the chosen version.
    void CreateRDMLFileButtonClick();
    // "Save to RDML 1.2" and "Save to RDML 1.1"; both ask first when the results are
    // stale (Tmainform::confirm_results_output).
    void SavetoRDML121Click();
    void SavetoRDML111Click();

    // The file name the save dialog offers.
    std::string suggested_file() const;

  private:
    void save(bool version12);

    Tmainform& form_;
};

}  // namespace velmora
