/*
 * Gives the controls of the export page and the RDML page their starting state: captions, page
 * titles, choice lists, and which controls begin read-only, disabled or hidden. The handlers in
 * rdml_output_page.cpp later flip several of the flags set here, for example when a passed output
 * check shows CreateRDMLFileButton.
 */
#include "app/output_pages.h"

#include <iterator>
#include <string>
#include <vector>

#include "rdmlprep/rdml_output_checks.h"

namespace velmora {

ExportPage::ExportPage() {
    export_pages.pages = {{"1. select cases"}, {"2. select variables"}, {"3. export to Excel"}};
    nrtoexportEdit.read_only = true;
    nrtoexportEdit.text = "0";
}

RdmlPage::RdmlPage() {
    AnnotationsLB.multi_select = true;
    AnnotationLabel.caption = "annotation:";
    // The column choices and the tissue controls become usable once data are read.
    MeanCalcListBoxesPanel.visible = false;
    AnnotColsCB.enabled = false;
    RemoveAnnotVarButton.caption = "remove column";
    RemoveAnnotVarButton.enabled = false;
    DetermineUniqueTissuesButton.caption = "Determine Unique Tissues";
    DetermineUniqueTissuesButton.enabled = false;
    ChangeTissueAnnotsButton.caption = "Change Tissue Annotation ";
    ChangeTissueAnnotsButton.enabled = false;
    // The output buttons appear after a calculation.
    CalcMeanSEButton.caption = "Calculate Mean and SE over plates";
    CalcMeanSEButton.visible = false;
    CalculateAfterRDMLInputButton.caption = "Calculate after RDML Input";
    CalculateAfterRDMLInputButton.visible = false;
    // Its visibility is not set here, unlike that of the output buttons around it: a passed output
    // check hides this button and shows CreateRDMLFileButton instead.
    CheckRDMLPreparationButton.caption = "Check RDML Preparation";
    CreateRDMLFileButton.caption = "Create RDML File";
    CreateRDMLFileButton.visible = false;
    RDMLversionRG.caption = " RDML version (1.2 is recommended) ";
    // The order of the items matters: RDMLversionRGClick stores the chosen index itself as
    // RDMLversion, where 0 means 1.1 and 1 means 1.2.
    RDMLversionRG.items.assign(std::begin(kRdmlVersionItems), std::end(kRdmlVersionItems));
    RDMLPageControl.pages = {
        {"PCR Efficiency per Amplicon"}, {"Tissue Annotation"}, {"RDML Export"}};
    TissuePageControl.pages = {{"Columns containing tissue annotation"},
                               {"Unique Tissues in combined plates"}};
    DyeStrCB.set_items(std::vector<std::string>(std::begin(kChemistries), std::end(kChemistries)));
}

}  // namespace velmora
