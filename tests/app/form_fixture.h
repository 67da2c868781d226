#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_presenter.h"
#include "support/scripted_ui.h"
#include "support/table_rows.h"

namespace velmora::testing {

// A box shown: its kind of event, title, text and Help topic.
struct Box {
    std::string what, title, text;
    int helptopic = -1;
    bool operator==(const Box&) const = default;
};

// A main window over a scripted user interface, created as at program start.
class FormTest : public ::testing::Test {
  protected:
    FormTest() {
        form.short_date = [] { return std::string("21.12.2026"); };
        form.FormCreate({});
    }

    // Puts a data table into the window as a reader does: the variables' headers
    // first, then one row of cells per case; "case" and "included" go in front.
    // Ends with interface state 2.
    void load(const std::vector<std::vector<std::string>>& rows) {
        fill_table(form.model.data_table, rows);
        form.updateinterface(InterfaceState::data_read);
        ui.events.clear();
    }

    // Index of `header` among the entries of a variable drop-down.
    static int entry(const ComboState& combo, const std::string& header) {
        for (size_t i = 0; i < combo.items().size(); ++i) {
            if (combo.items()[i] == header) return static_cast<int>(i);
        }
        ADD_FAILURE() << "no entry " << header;
        return -1;
    }

    // Texts of the events of one kind ("warning", "message", "question").
    std::vector<std::string> texts(const std::string& what) const {
        std::vector<std::string> found;
        for (const auto& event : ui.events) {
            if (event.what == what) found.push_back(event.text);
        }
        return found;
    }

    // The boxes shown, in order.
    std::vector<Box> boxes() const {
        std::vector<Box> found;
        for (const auto& event : ui.events)
            found.push_back({event.what, event.title, event.text, event.helptopic});
        return found;
    }
    // Their titles.
    std::vector<std::string> titles() const {
        std::vector<std::string> found;
        for (const auto& event : ui.events) found.push_back(event.title);
        return found;
    }

    bool page_visible(int page) const {
        return form.pages.PageControl_data.pages[static_cast<size_t>(page)].visible;
    }

    ScriptedUserInterface ui;
    Tmainform form{ui};
};

}  // namespace velmora::testing
