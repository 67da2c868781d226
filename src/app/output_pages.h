#pragma once

#include <functional>
#include <string>

#include "app/control_state.h"

namespace velmora {

// The page "export options": the controls the main window itself sets. The case
// export fills in the rest of this page.
struct ExportPage {
    // "1. select cases", "2. select variables", "3. export to Excel".
    PageControlState export_pages;
    ComboState exportvarCB;       // "variable:" of the export criteria
    TextBoxState sheetnameEdit;   // "output sheet name:"
    TextBoxState nrtoexportEdit;  // "number of exported rows: " (read-only)

    // Reset of the export criteria and of the export variables, run by interface
    // state 1. The case export sets them; unset hooks are skipped.
    std::function<void()> resetcritsButtonClick;
    std::function<void()> resetexportvarsbuttonClick;

    ExportPage();
};

// The page "Save Results to RDML": the controls that the main window sets after a
// calculation and the column drop-downs that it refills. The RDML work fills in the
// rest of this page.
struct RdmlPage {
    ComboState AmpliconColCB;      // "Amplicon column"
    ComboState IndivEffColCB;      // "Individual Efficiency column"
    ComboState MeanEffColCB;       // "Mean Efficiency column"
    ComboState TQuantColCB;        // "N0 column"
    ComboState TQCorrColCB;        // "N0 Corrected column"
    ComboState AnnotColsCB;        // "annotation column:"
    ListState AnnotationsLB;       // annotation columns (multi-select)
    ControlState AnnotationLabel;  // "annotation:" or "combined annotation:"
    ControlState MeanCalcListBoxesPanel;
    ControlState CalcMeanSEButton;               // "Calculate Mean and SE over plates"
    ControlState CalculateAfterRDMLInputButton;  // "Calculate after RDML Input"
    ControlState CheckRDMLPreparationButton;     // "Check RDML Preparation"
    ControlState CreateRDMLFileButton;           // "Create RDML File"
    ControlState ChangeTissueAnnotsButton;       // "Change Tissue Annotation "
    ControlState DetermineUniqueTissuesButton;   // "Determine Unique Tissues"
    ControlState RemoveAnnotVarButton;           // "remove column"
    TextBoxState ExperimentEdit;                 // "Give experiment name:"
    ComboState DyeStrCB;                         // "Choose monitoring chemistry:"
    RadioState RDMLversionRG;                    // " RDML version (1.2 is recommended) "
    int RDMLversion = 1;  // the item chosen in RDMLversionRG: 0 "RDML 1.1", 1 "RDML 1.2", -1 none
    // "PCR Efficiency per Amplicon", "Tissue Annotation", "RDML Export".
    PageControlState RDMLPageControl;
    // "Columns containing tissue annotation", "Unique Tissues in combined plates".
    PageControlState TissuePageControl;
    // The RDML file read last; the save dialog starts in its folder.
    std::string last_rdml_file;

    // The efficiency-corrected Cq step that a calculation on RDML data runs after the
    // factors were applied. The RDML work sets it; unset, the step is skipped.
    std::function<void()> CalculateAfterRDMLInputButtonClick;
    // The RDML output checks that end the unique-tissue determination; unset, skipped.
    std::function<void()> PrepareforRDMLOutput1Click;

    RdmlPage();
};

}  // namespace velmora
