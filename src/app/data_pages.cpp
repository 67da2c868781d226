/*
 * Sets up the two page controls and keeps the help topic in step with the page shown. A page
 * choice is checked, stored as the active page, mapped to its topic and then announced through
 * form_.changed with both the page and the help flag.
 */
#include "app/data_pages.h"

#include "app/main_presenter.h"
#include "shell/help_pages.h"

namespace velmora {

DataPages::DataPages(Tmainform& form) : form_(form) {
    upper_pages.pages = {{"Definition of factor correction"},
                         {"Selection of reactions to be used in calculation of factors"}};
    // The order must match the DataPage values, because page numbers index this list directly.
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
}

int help_topic_of_page(DataPage page, bool datafromrdml) {
    switch (page) {
        case page_sessions:
            return HelpTopic::ratio_method;  // its counts explain a failed calculation
        case page_values:
            return datafromrdml ? HelpTopic::read_rdml : HelpTopic::read_excel;
        case page_ratios:
            return HelpTopic::ratio_method;
        case page_factors:
        case page_history:
            return HelpTopic::factors_history;
        case page_export:
            return HelpTopic::case_export;
        case page_rdml:
            return HelpTopic::save_rdml;
        case page_pictures:
            return HelpTopic::pictures;
    }
    // Reached only by a value that is no enumerator.
    return HelpTopic::overview;
}

int help_topic_of_upper_page(UpperPage page, std::size_t chosen_conditions) {
    if (page == page_selection) return HelpTopic::selection;
    return chosen_conditions < 2 ? HelpTopic::choose_session : HelpTopic::combining_conditions;
}

void DataPages::PageControl_dataChange(int page) {
    // A hidden page has position -1 and is ignored, so the active page and the help topic stay as
    // they were.
    if (PageControl_data.visible_position(page) < 0) return;
    PageControl_data.active = page;
    form_.helptopic = help_topic_of_page(static_cast<DataPage>(page), form_.datafromrdml);
    form_.changed(change_pages | change_help);
}

void DataPages::select_upper_page(int page) {
    if (page < 0 || page >= static_cast<int>(upper_pages.pages.size())) return;
    upper_pages.active = page;
    // The conditions are counted at this moment; a pick in DefinitionPage::conditchoiceChange sets
    // the topic anew.
    form_.helptopic = help_topic_of_upper_page(static_cast<UpperPage>(page),
                                               form_.model.chosen_conditions.size());
    form_.changed(change_pages | change_help);
}

}  // namespace velmora
