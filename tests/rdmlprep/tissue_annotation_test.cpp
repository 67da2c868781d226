/*
 * Checks the annotation labels, the question asked for columns with decimal points, the list of
 * chosen names and the tissue numbering built from it. An AnnotationList collects column names and
 * decides which label and box text they give. determine_tissues then reads that list, fills a
 * separate tissue table and appends a tissueID column to the data. remove_tissue_column takes such
 * columns away again, one per call.
 */
#include "rdmlprep/tissue_annotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace velmora {
namespace {

TEST(TissueAnnotationTest, LabelFollowsTheNumberOfNames) {
    const std::pair<size_t, const char*> cases[] = {{0, "annotation:"},
                                                    {1, "annotation:"},
                                                    {2, "combined annotation:"},
                                                    {5, "combined annotation:"}};
    for (const auto& [count, label] : cases) EXPECT_EQ(annotation_label(count), label) << count;
}

TEST(TissueAnnotationTest, PointsAskAQuestionNamingTheColumn) {
    const DataTable table = table_of({"tissue", "dose"}, {{"liver", "1"}, {"heart", "1.5"}});
    EXPECT_FALSE(annotation_needs_question(table, 2));
    // The fixture puts its headers from column 2 on, so dose is column 3, and its cell 1.5 is what
    // calls for the question.
    EXPECT_TRUE(annotation_needs_question(table, 3));
    EXPECT_EQ(points_question("dose"),
              "dose contains (decimal) points. Do you still want to use this variable ?");
}

TEST(TissueAnnotationTest, ListAddsRemovesAndTellsTheBoxText) {
    AnnotationList list;
    EXPECT_EQ(list.box_text("first"), "first");
    // Amplicon is skipped in whatever letter case it comes, so two of the four names remain.
    list.add_conditions({"Amplicon", "tissue", "AMPLICON", "time"});
    EXPECT_EQ(list.names(), (std::vector<std::string>{"tissue", "time"}));
    list.add("tissue");  // the same name twice
    EXPECT_EQ(list.label(), "combined annotation:");
    EXPECT_EQ(list.box_text("first"), "tissue");
    // The list is now tissue, time, tissue. Indexes 0 and 2 take out both copies of tissue as
    // numbered before the call, and 7 lies past the end and is ignored.
    list.remove({0, 2, 7});
    EXPECT_EQ(list.names(), (std::vector<std::string>{"time"}));
    EXPECT_EQ(list.label(), "annotation:");
    EXPECT_EQ(list.box_text("first"), "time");
    list.remove({0});
    EXPECT_EQ(list.box_text("first"), "first");
}

TEST(TissueAnnotationTest, DeterminesTissuesAndChangesThemAgain) {
    DataTable table = table_of({"tissue", "time"},
                               {{"liver", "1"}, {"liver", "2"}, {"heart", "1"}, {"Liver", "1"}});
    AnnotationList list;
    list.add("tissue");
    list.add("time");
    DataTable tissues;
    determine_tissues(table, tissues, list);
    // One header row and three tissues: the fourth case, Liver at time 1, counts as liver at time
    // 1 and gets ID 1 again.
    ASSERT_EQ(tissues.row_count(), 4);
    EXPECT_EQ(tissues.column(0), (std::vector<std::string>{"ID", "1", "2", "3"}));
    EXPECT_EQ(tissues.column(1), (std::vector<std::string>{"tissue", "liver", "liver", "heart"}));
    EXPECT_EQ(tissues.column(2), (std::vector<std::string>{"time", "1", "2", "1"}));
    const int id = table.col_count() - 1;
    EXPECT_EQ(table.column(id), (std::vector<std::string>{"tissueID", "1", "2", "3", "1"}));

    // Determining again appends an equal column; changing removes the first one.
    determine_tissues(table, tissues, list);
    EXPECT_EQ(table.column(table.col_count() - 1), table.column(id));
    const int columns = table.col_count();
    EXPECT_TRUE(remove_tissue_column(table));
    EXPECT_EQ(table.col_count(), columns - 1);
    // With six columns the equal ones stand at 4 and 5. Removing the first moves the other to
    // index 4, which is columns - 2.
    EXPECT_EQ(table.find_header("tissueID"), columns - 2);
    EXPECT_TRUE(remove_tissue_column(table));
    EXPECT_FALSE(remove_tissue_column(table));
    EXPECT_EQ(table.col_count(), 4);
}

}  // namespace
}  // namespace velmora
