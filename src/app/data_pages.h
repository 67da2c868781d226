#pragma once

#include <cstddef>

#include "app/control_state.h"

namespace velmora {

class Tmainform;

// Indices of the lower page control `PageControl_data`, in tab order.
enum DataPage : int {
    page_sessions = 0,  // "no. of values / session"
    page_values = 1,    // "values / conditions / sessions"
    page_ratios = 2,    // "observed and substituted ratios"
    page_factors = 3,   // "factors"
    page_history = 4,   // "history"
    page_export = 5,    // "export options"
    page_rdml = 6,      // "Save Results to RDML"
    page_pictures = 7,  // "Pictures": the pictures of the last calculation
};

// Indices of the upper page control.
enum UpperPage : int {
    page_definition = 0,  // "Definition of factor correction"
    page_selection = 1,   // "Selection of reactions to be used in calculation of factors"
};

// The help topic of each page: what F1 and "&Help" open once the page is selected,
// whatever tabs are hidden before it. The data table's page opens the reading of RDML
// files when the table came from them, the definition page the combining of conditions
// while two or more are chosen.
int help_topic_of_page(DataPage page, bool datafromrdml);
int help_topic_of_upper_page(UpperPage page, std::size_t chosen_conditions);

// Both page controls of the window and the view of the data table. The tables shown
// on the pages are those of the CorrectionModel.
class DataPages {
  public:
    explicit DataPages(Tmainform& form);

    PageControlState upper_pages;
    PageControlState PageControl_data;
    // The view of the data table `data_table` (hidden while the table is empty).
    ControlState inputgrid_view;

    // The user selects lower page `page` (an index of `PageControl_data`); the help topic
    // becomes the page's own.
    void PageControl_dataChange(int page);
    // The user selects upper page `page`; the help topic becomes the page's own.
    void select_upper_page(int page);

  private:
    Tmainform& form_;
};

}  // namespace velmora
