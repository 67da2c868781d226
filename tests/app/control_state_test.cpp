/*
 * Checks the plain state objects behind the tabs, drop-downs and lists, without a window. The
 * tests change a state through its methods and compare the choice that is left, mostly where an
 * entry or page is hidden, replaced or out of range. Two of them are table-driven: a case struct
 * gives the state before, the change and the result, and one test body runs them all.
 */
#include "app/control_state.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Pages given by name alone start visible; the tests hide what they need.
PageControlState five_pages() {
    PageControlState control;
    control.pages = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
    return control;
}

struct HideCase {
    std::vector<int> hidden_before;
    int active;
    int hide;
    int active_after;
};

class HidePage : public ::testing::TestWithParam<HideCase> {};

TEST_P(HidePage, HidingThePageShownMovesToAVisibleNeighbour) {
    PageControlState control = five_pages();
    // The flag is set directly, because set_visible could already move the active page and spoil
    // the starting state.
    for (int page : GetParam().hidden_before) control.pages[page].visible = false;
    control.active = GetParam().active;
    control.set_visible(GetParam().hide, false);
    EXPECT_FALSE(control.pages[GetParam().hide].visible);
    EXPECT_EQ(control.active, GetParam().active_after);
}

// The search goes forward first and turns back only when no visible page follows. In the last case
// page 4 is hidden with 3 already gone, so it ends at 2.
INSTANTIATE_TEST_SUITE_P(Cases, HidePage,
                         ::testing::Values(HideCase{{}, 1, 3, 1},   // another page
                                           HideCase{{}, 1, 1, 2},   // the next one
                                           HideCase{{2}, 1, 1, 3},  // skips hidden pages
                                           HideCase{{}, 4, 4, 3},   // the last: previous
                                           HideCase{{3}, 4, 4, 2}));

TEST(PageControl, VisiblePositionCountsOnlyVisibleTabs) {
    PageControlState control = five_pages();
    control.set_visible(0, false);
    control.set_visible(2, false);
    // With pages 0 and 2 hidden, pages 1, 3 and 4 take positions 0, 1 and 2; a hidden page has -1.
    const int expected[] = {-1, 0, -1, 1, 2};
    for (int page = 0; page < 5; ++page) EXPECT_EQ(control.visible_position(page), expected[page]);
    // Activating a hidden page also makes it visible.
    control.activate(2);
    EXPECT_TRUE(control.pages[2].visible);
    EXPECT_EQ(control.active, 2);
    EXPECT_EQ(control.visible_position(7), -1);
}

TEST(Combo, ChoiceFollowsTheEntries) {
    ComboState combo;
    combo.set_items({"N0", "r_N0", "n0"});
    combo.choose(1);
    EXPECT_EQ(combo.text(), "r_N0");
    // One past the last entry: an index out of range clears the choice.
    combo.choose(3);
    EXPECT_EQ(combo.item_index(), -1);
    EXPECT_EQ(combo.text(), "");
    EXPECT_TRUE(combo.choose_text("R_n0"));
    EXPECT_EQ(combo.item_index(), 1);
    // The first match without regard to case wins, so this takes \"N0\" at 0 although \"n0\"
    // itself stands at 2.
    EXPECT_TRUE(combo.choose_text("n0"));
    EXPECT_EQ(combo.item_index(), 0);
    // A text that is not found also drops the earlier choice.
    EXPECT_FALSE(combo.choose_text("Cq"));
    EXPECT_EQ(combo.item_index(), -1);
    // New entries drop the choice, so the text never names an entry that is gone.
    combo.choose(2);
    combo.set_items({"N0"});
    EXPECT_EQ(combo.item_index(), -1);
    EXPECT_EQ(combo.text(), "");
}

TEST(List, SelectionIsDroppedWithNewLines) {
    ListState list;
    list.set_lines({"a", "b", "c"});
    list.multi_select = true;
    // Index 5 does not exist and is left out.
    list.select({0, 2, 5});
    EXPECT_EQ(list.selected_indices(), (std::vector<int>{0, 2}));
    list.set_lines({"x"});
    EXPECT_EQ(list.selected(), std::vector<bool>{false});
    EXPECT_TRUE(list.selected_indices().empty());
}

struct UpdateCase {
    std::vector<std::string> before;
    std::vector<bool> selected;
    std::vector<std::string> after;
    std::vector<bool> selected_after;
};

class UpdateLines : public ::testing::TestWithParam<UpdateCase> {};

// Selection survives only in the unchanged run of lines at the front. When a, b becomes x, b, the
// line b is equal and in the same place, yet it loses its selection because a line before it
// changed.
TEST_P(UpdateLines, LinesInFrontThatStayKeepTheirSelection) {
    ListState list;
    list.multi_select = true;
    list.set_lines(GetParam().before);
    std::vector<int> selected;
    for (size_t i = 0; i < GetParam().selected.size(); ++i) {
        // The cases give one flag per line, while select takes indices: false, true becomes the
        // list with 1.
        if (GetParam().selected[i]) selected.push_back(static_cast<int>(i));
    }
    list.select(selected);
    list.update_lines(GetParam().after);
    EXPECT_EQ(list.lines(), GetParam().after);
    EXPECT_EQ(list.selected(), GetParam().selected_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateLines,
    ::testing::Values(UpdateCase{{"a", "b"}, {true, false}, {"a", "b", "c"}, {true, false, false}},
                      UpdateCase{{"a", "b"}, {false, true}, {"a", "b"}, {false, true}},
                      // The selected line went: the line moving up is not selected.
                      UpdateCase{{"a", "b", "c"}, {false, true, false}, {"a", "c"}, {false, false}},
                      UpdateCase{{"a", "b"}, {true, true}, {"x", "b"}, {false, false}},
                      UpdateCase{{"a", "b"}, {true, true}, {}, {}}));

}  // namespace
}  // namespace velmora
