/*
 * Runs the XML selection form without a user: one test types into it directly, another lets a
 * table of callbacks play the user and checks the entry index handed on. Typed text counts only if
 * it matches an entry, regardless of letter case, and a result exists only once Open has accepted
 * it.
 */
#include "app/choose_xml_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(ChooseXMLFormTest, OpenNeedsAnEntryOfTheList) {
    TChooseXMLForm form({"a.xml", "B.xml"});
    EXPECT_EQ(form.item_index(), 0);
    EXPECT_EQ(form.text(), "a.xml");
    form.edit_text("c.xml");
    EXPECT_EQ(form.item_index(), -1);
    EXPECT_FALSE(form.OpenButtonClick());
    EXPECT_FALSE(form.chosen_position().has_value());
    form.edit_text("b.XML");
    EXPECT_EQ(form.item_index(), 1);
    EXPECT_TRUE(form.OpenButtonClick());
    // The position counts from 1 while item_index counts from 0: "b.XML" matches "B.xml" at index
    // 1, which gives position 2.
    EXPECT_EQ(form.chosen_position(), 2);
}

// What the user does in the dialog and the entry index the import then gets.
TEST(ChooseXmlWithFormTest, GivesTheIndexThatOpenAccepted) {
    const struct {
        const char* title;
        std::function<void(TChooseXMLForm&)> user;
        std::optional<size_t> chosen;
    } cases[] = {
        {"the preselected first entry", [](TChooseXMLForm& form) { form.OpenButtonClick(); }, 0},
        {"the last entry picked from the list",
         [](TChooseXMLForm& form) {
             form.select(2);
             form.OpenButtonClick();
         },
         2},
        {"a name typed in another letter case",
         [](TChooseXMLForm& form) {
             form.edit_text("B.XML");
             form.OpenButtonClick();
         },
         1},
        {"closed without pressing Open", [](TChooseXMLForm&) {}, std::nullopt},
        {"Open refused a name of no entry, then closed",
         [](TChooseXMLForm& form) {
             form.edit_text("d.xml");
             form.OpenButtonClick();
         },
         std::nullopt},
    };
    const std::vector<std::string> names = {"a.xml", "b.xml", "c.xml"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Filled through the captured reference when choose runs, so it has to outlive that call.
        std::vector<std::string> shown;
        const ChooseXmlEntry choose = choose_xml_with_form([&](TChooseXMLForm& form) {
            shown = form.entries();
            c.user(form);
        });
        // Asserted before the call, so that an empty result ends the test instead of being
        // invoked.
        ASSERT_TRUE(choose);
        EXPECT_EQ(choose(names), c.chosen);
        EXPECT_EQ(shown, names);
    }
}

TEST(ChooseXmlWithFormTest, WithoutADialogNothingIsAsked) {
    EXPECT_FALSE(choose_xml_with_form(nullptr));
}

}  // namespace
}  // namespace velmora
