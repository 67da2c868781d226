/*
 * Translates what just happened in the window into the visibility and enabled state of menu items,
 * pages and RDML controls. Each event touches just the controls it names and leaves the others as
 * earlier events set them, so the result depends on the order of events. The outputs are hidden at
 * creation and come back after a calculation, chosen by where the data came from.
 */
#include "app/interface_events.h"

#include "app/main_presenter.h"

namespace velmora {
namespace {

void show(std::initializer_list<MenuItemState*> items, bool visible) {
    for (MenuItemState* item : items) item->visible = visible;
}

// The tissue and efficiency controls that a workbook's data use and an RDML file's do not.
void offer_column_controls(RdmlPage& page, bool offered) {
    page.DetermineUniqueTissuesButton.enabled = offered;
    page.RemoveAnnotVarButton.enabled = offered;
    page.AnnotColsCB.enabled = offered;
    page.MeanCalcListBoxesPanel.visible = offered;
    page.CalcMeanSEButton.visible = offered;
}

}  // namespace

void apply_event(Tmainform& form, InterfaceEvent event) {
    MainMenu& menu = form.menu;
    RdmlPage& rdml = form.rdml_page;
    PageControlState& data = form.pages.PageControl_data;
    switch (event) {
        // The event `created` hides but does not show the read items again, so a caller that
        // starts over after a read has to do that itself, as NewAnalysis1Click() does.
        case InterfaceEvent::created:
            for (int page : {page_export, page_history, page_factors, page_rdml, page_pictures}) {
                data.set_visible(page, false);
            }
            show({&menu.AdddatafromExcel1, &menu.AddDataFromRDML1, &menu.SavetoRDML111,
                  &menu.SavetoRDML121, &menu.SavetoExcel1, &menu.PrepareforRDMLOutput1},
                 false);
            rdml.CreateRDMLFileButton.visible = false;
            break;
        case InterfaceEvent::read_from_workbook:
            show({&menu.AdddatafromExcel1, &menu.PrepareforRDMLOutput1}, true);
            show({&menu.ReaddatafromExcel1, &menu.ReadRDMLData1, &menu.AddDataFromRDML1}, false);
            offer_column_controls(rdml, true);
            break;
        case InterfaceEvent::read_from_rdml:
            data.set_visible(page_rdml, true);
            show({&menu.AddDataFromRDML1}, true);
            // The RDML outputs go until the new data are corrected; `calculated` brings them back.
            show({&menu.ReadRDMLData1, &menu.AdddatafromExcel1, &menu.ReaddatafromExcel1,
                  &menu.PrepareforRDMLOutput1, &menu.SavetoRDML121, &menu.SavetoRDML111},
                 false);
            rdml.CreateRDMLFileButton.visible = false;
            rdml.CalculateAfterRDMLInputButton.visible = false;
            rdml.ChangeTissueAnnotsButton.enabled = false;
            offer_column_controls(rdml, false);
            break;
        case InterfaceEvent::calculated:
            for (int page : {page_history, page_factors, page_rdml, page_pictures})
                data.set_visible(page, true);
            // The two sources are tested separately. With neither flag set, only the four pages
            // above appear and no output is offered.
            if (form.datafromrdml) {
                show({&menu.SavetoRDML121, &menu.SavetoRDML111}, true);
                rdml.CreateRDMLFileButton.visible = true;
                rdml.CalculateAfterRDMLInputButton.visible = true;
                rdml.CalcMeanSEButton.visible = false;
                rdml.ChangeTissueAnnotsButton.enabled = true;
            }
            if (form.datafromexcel) {
                show({&menu.SavetoExcel1, &menu.PrepareforRDMLOutput1}, true);
                rdml.CalculateAfterRDMLInputButton.visible = false;
                rdml.CalcMeanSEButton.visible = true;
                rdml.CheckRDMLPreparationButton.visible = true;
            }
            break;
    }
    // The same three areas are noted for every event, so a new case needs no call of its own as
    // long as it stays within pages, menu and RDML controls.
    form.changed(change_pages | change_menu | change_rdml);
}

}  // namespace velmora
