/*
 * Sets up the two tab controls and picks the help topic that goes with the tab the user selects.
 * Page indices are fixed, while positions count only visible tabs, so hiding a tab can give the
 * pages behind it another topic. The constructor already reads the form's model and calls
 * changed(), so the form must have both ready.
 */
#include "app/data_pages.h"

#include "app/main_presenter.h"
#include "shell/help_pages.h"

namespace velmora {

DataPages::DataPages(Tmainform& form) : form_(form) {
    upper_pages.pages = {{"Definition of factor correction"},
                         {"Selection of reactions to be used in calculation of factors"}};
    // The order must follow DataPage, whose values index this list.
    PageControl_data.pages = {{"no. of values / session"},
                              {"values / conditions / sessions"},
                              {"observed and substituted ratios"},
                              {"factors"},
                              {"history"},
                              {"export options"},
                              {"Save Results to RDML"},
                              {"Pictures"}};
    PageControl_data.active = page_values;
    inputgrid_view.visible = false;
    adjust_inputgrid_width();
}

void DataPages::PageControl_dataChange(int page) {
    const int position = PageControl_data.visible_position(page);
    if (position < 0) return;
    PageControl_data.active = page;
    // Tested by index first, since by its position the last tab would fall into the final branch.
    if (page == page_pictures) {
        form_.helptopic = HelpTopic::factors_history;
    } else if (position <= 1) {
        form_.helptopic = HelpTopic::overview;
    } else if (position == 2) {
        form_.helptopic = HelpTopic::ratio_method;
    } else if (position <= 4) {
        form_.helptopic = HelpTopic::factors_history;
    } else {
        form_.helptopic = HelpTopic::max_likelihood;
    }
    form_.changed(change_pages | change_help);
}

void DataPages::select_upper_page(int page) {
    if (page < 0 || page >= static_cast<int>(upper_pages.pages.size())) return;
    upper_pages.active = page;
    form_.changed(change_pages);
}

void DataPages::adjust_inputgrid_width() {
    inputgrid_width = form_.model.inputgrid.col_count() * 75 + 20;
    form_.changed(change_pages);
}

}  // namespace velmora
