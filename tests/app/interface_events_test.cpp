/*
 * Checks which menu items, data pages and RDML controls the main window offers after a sequence of
 * interface events. An EventCase names the events, the two flags for the origin of the data and
 * the expected result. The test sets the flags on a form that is already created, passes the
 * events one by one to apply_event and has offered() turn the state of the form into two sets of
 * names. These sets must equal the expected ones exactly, so a control too many fails as well as a
 * missing one.
 */
#include "app/interface_events.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "form_fixture.h"

namespace velmora::testing {
namespace {

// What the window offers: the names of the menu items, data pages and RDML controls that
// are shown, and of the RDML controls that are enabled.
struct Offered {
    // Three kinds of names share this set. Data pages carry the prefix "page ", while menu items
    // and RDML controls appear under their bare names.
    std::set<std::string> shown;
    // Holds RDML controls only; whether a menu item or a page is enabled is not recorded.
    std::set<std::string> enabled;
};

// Reads the form without changing it, so it can be called at any point between events.
Offered offered(const Tmainform& form) {
    Offered o;
    // Expected sets must spell a menu item exactly as item.name does, since that text and not the
    // member's name is compared.
    for (const NamedMenuItem& item : form.menu.work_items()) {
        if (item.state->visible) o.shown.insert(item.name);
    }
    // The position in this array is the index into PageControl_data.pages, so the order must
    // follow the pages: index 1 yields "page values". page_pictures has no name here, so its
    // visibility does not influence the result.
    const char* const pages[] = {"sessions", "values", "ratios", "factors",
                                 "history",  "export", "rdml"};
    for (int p = 0; p < 7; ++p) {
        if (form.pages.PageControl_data.pages[static_cast<size_t>(p)].visible) {
            o.shown.insert(std::string("page ") + pages[p]);
        }
    }
    const RdmlPage& r = form.rdml_page;
    // Pointers let one loop read the current state of controls that are separate members. A
    // control missing from this map is not checked by the cases.
    const std::map<std::string, const ControlState*> controls = {
        {"MeanCalcListBoxesPanel", &r.MeanCalcListBoxesPanel},
        {"CalcMeanSEButton", &r.CalcMeanSEButton},
        {"CalculateAfterRDMLInputButton", &r.CalculateAfterRDMLInputButton},
        {"CheckRDMLPreparationButton", &r.CheckRDMLPreparationButton},
        {"CreateRDMLFileButton", &r.CreateRDMLFileButton},
        {"ChangeTissueAnnotsButton", &r.ChangeTissueAnnotsButton},
        {"DetermineUniqueTissuesButton", &r.DetermineUniqueTissuesButton},
        {"RemoveAnnotVarButton", &r.RemoveAnnotVarButton},
    };
    for (const auto& [name, control] : controls) {
        if (control->visible) o.shown.insert(name);
        if (control->enabled) o.enabled.insert(name);
    }
    // The drop-down is recorded by its enabled state alone, so "AnnotColsCB" belongs in expected
    // enabled sets and not in shown ones.
    if (r.AnnotColsCB.enabled) o.enabled.insert("AnnotColsCB");
    return o;
}

// The buttons that are enabled whatever happened.
const std::set<std::string> kAlwaysEnabled = {"MeanCalcListBoxesPanel", "CalcMeanSEButton",
                                              "CalculateAfterRDMLInputButton",
                                              "CheckRDMLPreparationButton", "CreateRDMLFileButton"};

// The tissue buttons, which are shown whatever happened.
const std::set<std::string> kAlwaysShown = {"ChangeTissueAnnotsButton",
                                            "DetermineUniqueTissuesButton", "RemoveAnnotVarButton"};

// Works on its own copy of extra, so the constants stay unchanged. A name present in both sets
// counts once.
std::set<std::string> with(std::set<std::string> extra, const std::set<std::string>& always) {
    extra.insert(always.begin(), always.end());
    return extra;
}
// For the case "created" this joins four names with the three tissue buttons, giving seven.
std::set<std::string> shown_with(std::set<std::string> extra) {
    return with(std::move(extra), kAlwaysShown);
}
// An empty argument yields just the five names of kAlwaysEnabled.
std::set<std::string> enabled_with(std::set<std::string> extra) {
    return with(std::move(extra), kAlwaysEnabled);
}

struct EventCase {
    const char* name;
    std::vector<InterfaceEvent> events;  // after the window's creation
    // Both flags are given by hand because the events are applied without reading a file.
    bool from_rdml;
    bool from_workbook;
    Offered expected;
};

// Every case gets a new form from FormTest, whose constructor has already run FormCreate. That is
// why the case "created" needs no event of its own.
class EventRule : public FormTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventRule, OffersTheControlsThatFitTheEvents) {
    const EventCase& c = GetParam();
    form.datafromrdml = c.from_rdml;
    form.datafromexcel = c.from_workbook;
    // Takes away the change bits left by creating the window; otherwise they could satisfy the
    // check of pending_changes() below even if the events reported nothing.
    form.flush_changes();
    for (InterfaceEvent event : c.events) apply_event(form, event);
    const Offered o = offered(form);
    EXPECT_EQ(o.shown, c.expected.shown);
    EXPECT_EQ(o.enabled, c.expected.enabled);
    // Without events nothing has been reported since the flush, so the case "created" skips this
    // check. The mask lets further change bits be set without failing.
    if (!c.events.empty()) {
        EXPECT_EQ(form.pending_changes() & (change_pages | change_menu | change_rdml),
                  change_pages | change_menu | change_rdml);
    }
}

using E = InterfaceEvent;
// The lambda at the end turns EventCase::name into part of the test's name, so names must be
// unique and consist of letters, digits and underscores. Cases build on one another: adding
// calculated to "rdml" brings the two save items, the factor and history pages and two buttons,
// and enables ChangeTissueAnnotsButton. Reading RDML again withdraws the save items and those
// buttons but keeps both pages.
INSTANTIATE_TEST_SUITE_P(
    Events, EventRule,
    ::testing::Values(EventCase{"created",
                                {},
                                false,
                                false,
                                {shown_with({"ReaddatafromExcel1", "ReadRDMLData1", "page values",
                                             "CheckRDMLPreparationButton"}),
                                 enabled_with({})}},
                      EventCase{"workbook",
                                {E::read_from_workbook},
                                false,
                                true,
                                {shown_with({"AdddatafromExcel1", "PrepareforRDMLOuput1",
                                             "page values", "MeanCalcListBoxesPanel",
                                             "CalcMeanSEButton", "CheckRDMLPreparationButton"}),
                                 enabled_with({"DetermineUniqueTissuesButton",
                                               "RemoveAnnotVarButton", "AnnotColsCB"})}},
                      EventCase{"workbook_calculated",
                                {E::read_from_workbook, E::calculated},
                                false,
                                true,
                                {shown_with({"AdddatafromExcel1", "PrepareforRDMLOuput1",
                                             "SavetoExcel1", "page values", "page factors",
                                             "page history", "page rdml", "MeanCalcListBoxesPanel",
                                             "CalcMeanSEButton", "CheckRDMLPreparationButton"}),
                                 enabled_with({"DetermineUniqueTissuesButton",
                                               "RemoveAnnotVarButton", "AnnotColsCB"})}},
                      EventCase{"rdml",
                                {E::read_from_rdml},
                                true,
                                false,
                                {shown_with({"AddDataFromRDML1", "page values", "page rdml",
                                             "CheckRDMLPreparationButton"}),
                                 enabled_with({})}},
                      EventCase{"rdml_calculated",
                                {E::read_from_rdml, E::calculated},
                                true,
                                false,
                                {shown_with({"AddDataFromRDML1", "SavetoRDML111", "SavetoRDML121",
                                             "page values", "page factors", "page history",
                                             "page rdml", "CalculateAfterRDMLInputButton",
                                             "CheckRDMLPreparationButton", "CreateRDMLFileButton"}),
                                 enabled_with({"ChangeTissueAnnotsButton"})}},
                      // A second RDML file after a correction takes the outputs of the first back.
                      EventCase{
                          "rdml_calculated_rdml",
                          {E::read_from_rdml, E::calculated, E::read_from_rdml},
                          true,
                          false,
                          {shown_with({"AddDataFromRDML1", "page values", "page factors",
                                       "page history", "page rdml", "CheckRDMLPreparationButton"}),
                           enabled_with({})}},
                      // Created again, the window hides what a correction had offered.
                      EventCase{"workbook_calculated_created",
                                {E::read_from_workbook, E::calculated, E::created},
                                false,
                                true,
                                {shown_with({"page values", "MeanCalcListBoxesPanel",
                                             "CalcMeanSEButton", "CheckRDMLPreparationButton"}),
                                 enabled_with({"DetermineUniqueTissuesButton",
                                               "RemoveAnnotVarButton", "AnnotColsCB"})}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::testing
