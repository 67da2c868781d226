/*
 * Feeds hand-built RdmlFileData to import_rdml_data and compares the resulting tables cell by
 * cell, so no XML is read in those tests. file_of() turns short lists of targets, samples and
 * reactions into the arrays an import expects, and the fixture keeps one model and one annotation
 * list that successive imports of a test add to. Expected numbers follow from N0 = Nq / E^Cq and
 * from sums per target that can be pooled over files. Further tests cover the joining of
 * experiment names, the version checks and the comparison of annotation structures.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/data_table.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"

namespace velmora {
namespace {

// Efficiency and its standard error as declared in one file; two files may declare the same id
// with different values.
struct Target {
    std::string id;
    double efficiency;
    double se;
};

// The nq value lands in the column "Nq threshold". A cq of zero or below marks a reaction without
// a valid result.
struct Reaction {
    std::string sample;
    std::string target;
    double nq;
    double cq;
};

// The values of one file as the reader returns them.
RdmlFileData file_of(const std::vector<Target>& targets, const std::vector<RdmlSample>& samples,
                     const std::vector<Reaction>& reactions) {
    RdmlFileData data;
    data.experimentid = "Exp";
    data.dyeid = "SYBR";
    // The three target arrays run in parallel and are filled together, so one index addresses the
    // id, the efficiency and the error of a target.
    for (const Target& target : targets) {
        data.targetids.push_back(target.id);
        data.targeteffs.push_back(target.efficiency);
        data.targeteffses.push_back(target.se);
    }
    data.samples = samples;
    // With no samples there is no first one to count, and the count falls back to 1.
    data.annotationcount = samples.empty() ? 1 : samples[0].annotations.size();
    // Must come before the loop, which writes to slots that exist only once the arrays have their
    // length.
    setarraylengths(data, static_cast<int>(reactions.size()));
    for (size_t i = 0; i < reactions.size(); ++i) {
        // Reactions are stored from slot 1 on, slot 0 staying unused, so the reaction at index 0
        // goes to slot 1.
        data.reactsamples[i + 1] = reactions[i].sample;
        data.reacttargets[i + 1] = reactions[i].target;
        data.reactnq[i + 1] = reactions[i].nq;
        data.reactcq[i + 1] = reactions[i].cq;
        // The name joins the number within the file, the sample and the target: the first reaction
        // of S1 on GeneA is "1 S1 GeneA".
        data.reactnames[i + 1] =
            std::to_string(i + 1) + " " + reactions[i].sample + " " + reactions[i].target;
    }
    return data;
}

// The properties come in the order tissue, time, which is also the order of the columns they get.
RdmlSample sample(const std::string& id, const std::string& tissue, const std::string& time) {
    return {id, {{"tissue", tissue}, {"time", time}}};
}

// S1 and S2 share the tissue and differ in time, so the three samples stand for three distinct
// combinations and get three tissue ids.
const std::vector<RdmlSample> three_samples = {
    sample("S1", "liver", "1"), sample("S2", "liver", "2"), sample("S3", "heart", "1")};

std::vector<std::string> headers(const DataTable& table) {
    std::vector<std::string> result;
    for (int c = 0; c < table.col_count(); ++c) result.emplace_back(table.header(c));
    return result;
}

// Row 0 holds the headers, and data rows count from 1, as do the case numbers.
std::vector<std::string> row(const DataTable& table, int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < table.col_count(); ++c) cells.emplace_back(table.cell(c, r));
    return cells;
}

// Skips the header, which is the first cell of a column.
std::vector<std::string> data_cells(const DataTable& table, int column) {
    const TextColumn& cells = table.column(column);
    return {cells.begin() + 1, cells.end()};
}

// Imports within one test build on each other through these two members, so the order of the calls
// decides what is a first and what an added file.
class RdmlImportTest : public ::testing::Test {
  protected:
    CorrectionModel model;
    std::vector<std::string> annotations;
};

TEST_F(RdmlImportTest, BuildsTheTableOfAFirstFile) {
    std::vector<Reaction> reactions;
    for (int i = 0; i < 10; ++i) {
        // Samples rotate S1, S2, S3; the first six reactions are on GeneA and the last four on HK.
        // Index 9 gives 9 % 3 = 0, so the tenth is "10 S1 HK".
        reactions.push_back(
            {three_samples[static_cast<size_t>(i % 3)].id, i < 6 ? "GeneA" : "HK", 1000, 20});
    }
    // One cq of exactly zero and one below zero, both on GeneA, to cover the border and the
    // negative side of an invalid cq.
    reactions[1].cq = 0;
    reactions[2].cq = -1;
    const RdmlFileData data =
        file_of({{"GeneA", 2, 0.01}, {"HK", 1.5, 0.02}}, three_samples, reactions);
    // A first file replaces the list instead of adding to it, so "old" must be gone afterwards.
    annotations = {"old"};

    import_rdml_data(data, true, 0, '.', model, annotations);

    const DataTable& table = model.data_table;
    EXPECT_EQ(headers(table), (std::vector<std::string>{"case", "included", "name", "ampliconID",
                                                        "tissueID", "tissue", "time",
                                                        "Nq threshold", "Mean PCR E", "Cq", "N0"}));
    EXPECT_EQ(table.data_rows(), 10);
    EXPECT_EQ(annotations, (std::vector<std::string>{"tissue", "time"}));
    // N0 is 1000 / 2^20 = 0.00095367431640625.
    EXPECT_EQ(row(table, 1),
              (std::vector<std::string>{"1", "", "1 S1 GeneA", "GeneA", "1", "liver", "1", "1000",
                                        "2", "20", "0.00095367431640625"}));
    // Without a valid cq, N0 becomes the marker -999, while the cq cell keeps what the file said.
    EXPECT_EQ(row(table, 2)[10], "-999");  // cq 0
    EXPECT_EQ(row(table, 3)[10], "-999");  // cq negative
    EXPECT_EQ(row(table, 3)[9], "-1");
    // The efficiency is looked up by the target of each reaction: for HK, 1000 / 1.5^20 =
    // 0.300728659821717.
    EXPECT_EQ(row(table, 10),
              (std::vector<std::string>{"10", "", "10 S1 HK", "HK", "1", "liver", "1", "1000",
                                        "1.5", "20", "0.300728659821717"}));
    // The ids follow the combination of tissue and time, numbered in the order in which they first
    // occur.
    EXPECT_EQ(data_cells(table, 4),
              (std::vector<std::string>{"1", "2", "3", "1", "2", "3", "1", "2", "3", "1"}));

    // The tissue table of the annotation columns replaces the per-file sample table.
    ASSERT_EQ(model.tissue_table.row_count(), 4);
    EXPECT_EQ(row(model.tissue_table, 0), (std::vector<std::string>{"ID", "tissue", "time"}));
    EXPECT_EQ(row(model.tissue_table, 3), (std::vector<std::string>{"3", "heart", "1"}));

    // GeneA: 4 of its 6 reactions have cq > 0; HK all 4.
    EXPECT_EQ(
        row(model.amplicon_table, 0),
        (std::vector<std::string>{"", "Amplicon", "SumEff", "SumRes2", "N", "MeanEff", "SEM"}));
    // The sums are weighted by the 4 valid reactions: SumEff = 4 * 2 = 8, and SumRes2 = 0.01^2 * 4
    // * 3 = 0.0012. Working back, sqrt(0.0012 / (4 * 3)) gives the error 0.01 again.
    EXPECT_EQ(row(model.amplicon_table, 1),
              (std::vector<std::string>{"1", "GeneA", "8", "0.0012", "4", "2", "0.01"}));
    EXPECT_EQ(row(model.amplicon_table, 2)[4], "4");
}

TEST_F(RdmlImportTest, PoolsEfficienciesOverFilesToTheDigit) {
    // Each file gets one more reaction with cq 0, which makes a data row but must not add to N.
    const auto file = [](double efficiency, double se, int valid) {
        std::vector<Reaction> reactions(static_cast<size_t>(valid), {"S1", "A", 100, 25});
        reactions.push_back({"S1", "A", 100, 0});
        return file_of({{"A", efficiency, se}}, three_samples, reactions);
    };
    import_rdml_data(file(1.75, 0.0625, 4), true, 0, '.', model, annotations);
    import_rdml_data(file(1.875, 0.03125, 9), false, 1, '.', model, annotations);

    // File 1 gives 4 * 1.75 = 7 and 0.0625^2 * 4 * 3 = 0.046875; file 2 gives 9 * 1.875 = 16.875
    // and 0.03125^2 * 9 * 8 = 0.0703125. Pooled: 23.875 / 13 for the mean and sqrt(0.1171875 / (13
    // * 12)) for the error. The inputs are binary fractions, so the sums are exact.
    EXPECT_EQ(row(model.amplicon_table, 1),
              (std::vector<std::string>{"1", "A", "23.875", "0.1171875", "13", "1.83653846153846",
                                        "0.0274080631033447"}));
    // The efficiency of a reaction is that of its own file's target.
    EXPECT_EQ(model.data_table.cell(9, 1), "1.75");
    // File 1 fills rows 1 to 5, so row 6 is the first of file 2. The column is 9 and not 8 because
    // the added file brought in the column "Run".
    EXPECT_EQ(model.data_table.cell(9, 6), "1.875");
}

TEST_F(RdmlImportTest, SumsWrittenWithAnotherSeparatorArePooled) {
    const RdmlFileData data = file_of({{"A", 1.75, 0.0625}}, three_samples,
                                      std::vector<Reaction>(4, {"S1", "A", 100, 25}));
    // The table is written with commas first and with points afterwards, so the second import has
    // to read sums such as "0,046875" back as numbers.
    import_rdml_data(data, true, 0, ',', model, annotations);
    // Column 8 here, as there is no "Run" column after a single file.
    EXPECT_EQ(model.data_table.cell(8, 1), "1,75");
    EXPECT_EQ(model.amplicon_table.cell(3, 1), "0,046875");
    import_rdml_data(data, false, 1, '.', model, annotations);
    // Both files add 7 and 0.046875 from 4 reactions: 14 / 8 = 1.75, and sqrt(0.09375 / (8 * 7)) =
    // 0.0409158544192486.
    EXPECT_EQ(
        row(model.amplicon_table, 1),
        (std::vector<std::string>{"1", "A", "14", "0.09375", "8", "1.75", "0.0409158544192486"}));
}

TEST_F(RdmlImportTest, NumbersTheRunsOfAddedFiles) {
    const auto file = [](const std::string& target, int reactions) {
        return file_of(
            {{target, 2, 0.01}}, three_samples,
            std::vector<Reaction>(static_cast<size_t>(reactions), {"S2", target, 1, 10}));
    };
    // The three files bring 2, 3 and 1 reactions; the last one spells the first target in lower
    // case.
    import_rdml_data(file("A", 2), true, 0, '.', model, annotations);
    import_rdml_data(file("B", 3), false, 1, '.', model, annotations);
    import_rdml_data(file("a", 1), false, 2, '.', model, annotations);

    const DataTable& table = model.data_table;
    // The "Run" column stands third and pushes the later columns one to the right; code that uses
    // fixed positions must know how many files were imported.
    EXPECT_EQ(headers(table), (std::vector<std::string>{"case", "included", "Run", "name",
                                                        "ampliconID", "tissueID", "tissue", "time",
                                                        "Nq threshold", "Mean PCR E", "Cq", "N0"}));
    // Case numbers run on over all files, while the reaction number inside the name starts again
    // with each file, as "1 S2 B" in row 3 shows.
    EXPECT_EQ(data_cells(table, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // The rows of the first file were written without a run number and get their 1 once a second
    // file is added.
    EXPECT_EQ(data_cells(table, 2), (std::vector<std::string>{"1", "1", "2", "2", "2", "3"}));
    // The cell keeps the spelling of its file, "a", although its reactions are pooled with those
    // of "A".
    EXPECT_EQ(data_cells(table, 4), (std::vector<std::string>{"A", "A", "B", "B", "B", "a"}));
    EXPECT_EQ(data_cells(table, 5), (std::vector<std::string>{"1", "1", "1", "1", "1", "1"}));
    EXPECT_EQ(row(table, 3)[3], "1 S2 B");

    // New targets get rows of their own, numbered by the row; letter case does not count.
    ASSERT_EQ(model.amplicon_table.row_count(), 3);
    // Two reactions of "A" and one of "a" make 3.
    EXPECT_EQ(row(model.amplicon_table, 1)[4], "3");
    // SumEff = 3 * 2 = 6 and SumRes2 = 0.01^2 * 3 * 2 = 0.0006.
    EXPECT_EQ(row(model.amplicon_table, 2),
              (std::vector<std::string>{"2", "B", "6", "0.0006", "3", "2", "0.01"}));
}

TEST_F(RdmlImportTest, KeepsTheTypesOfEveryReactionsSampleAndTheTargetsTheFilesAgreeOn) {
    // File 1: A is "ref", B "toi", C without a type; file 2: A "ref" again, B "ref", and
    // C "ref" but without reactions, so only file 1 speaks for it.
    const auto file = [](std::vector<std::string> types, bool c_reacts, const char* s2_type) {
        std::vector<Reaction> reactions = {{"S1", "A", 1, 10}, {"S2", "B", 1, 10}};
        if (c_reacts) reactions.push_back({"S3", "C", 1, 10});
        RdmlFileData data =
            file_of({{"A", 2, 0}, {"B", 2, 0}, {"C", 2, 0}}, three_samples, reactions);
        data.targettypes = std::move(types);
        // Changes the copy held by this file's data; the shared three_samples stays as it is.
        data.samples[1].type = s2_type;
        return data;
    };
    import_rdml_data(file({"ref", "toi", ""}, true, "ntc"), true, 0, '.', model, annotations);
    import_rdml_data(file({"ref", "ref", "ref"}, false, "pos"), false, 1, '.', model, annotations);
    // Keys are lower case. Only A has the same type in both files. B is "toi" in one and "ref" in
    // the other, which cancels to an empty type, and C keeps the empty type of file 1, because a
    // file without reactions on a target has no say.
    EXPECT_EQ(model.rdml_details.target_types,
              (std::unordered_map<std::string, std::string>{{"a", "ref"}, {"b", ""}, {"c", ""}}));
    std::vector<std::string> sample_types;
    for (int case_number = 1; case_number <= 5; ++case_number)
        sample_types.push_back(model.rdml_details.reaction(case_number)->sample_type);
    // Cases 1 to 3 come from file 1 and 4 to 5 from file 2. S2 is "ntc" in the first and "pos" in
    // the second, so a type belongs to the reaction and its file, not to the sample id. S1 and S3
    // show "unkn".
    EXPECT_EQ(sample_types, (std::vector<std::string>{"unkn", "ntc", "unkn", "unkn", "pos"}));
    // Details exist for the five cases only; a number beyond them yields a null pointer, which a
    // caller must check for.
    EXPECT_EQ(model.rdml_details.reaction(6), nullptr);
    EXPECT_EQ(model.rdml_details.dye, "SYBR");
}

// Names are joined by a semicolon and two blanks. An id is compared with whole names, and an empty
// id is skipped, so no stray separator appears.
TEST(RdmlExperimentNamesTest, EachNameIsAddedOnce) {
    const struct {
        const char* current;
        std::vector<std::string> ids;
        const char* name;
    } cases[] = {
        {"", {"Example experiment"}, "Example experiment"},
        {"Example experiment", {"Example experiment"}, "Example experiment"},
        {"Exp 1", {"Exp 2", "Exp 1", "Exp 2"}, "Exp 1;  Exp 2"},
        {"Exp 1;  Exp 2", {"Exp 2"}, "Exp 1;  Exp 2"},
        // A name the user typed stays, and an id is no part of a longer name.
        {"My study", {"My"}, "My study;  My"},
        {"", {"", "Exp"}, "Exp"},
    };
    // The case {"Exp 2", "Exp 1", "Exp 2"} on "Exp 1" adds "Exp 2" once: "Exp 1" is there already,
    // and the second "Exp 2" meets the one just added.
    for (const auto& c : cases) EXPECT_EQ(add_experiment_names(c.current, c.ids), c.name);
}

TEST_F(RdmlImportTest, MeanAndErrorOfTargetsWithFewValidReactions) {
    // The first target has no valid reaction, the second has one, its other cq being -2.
    const RdmlFileData data =
        file_of({{"None", 1.9, 0.1}, {"Once", 1.9, 0.1}}, three_samples,
                {{"S1", "None", 1, 0}, {"S1", "Once", 1, 20}, {"S1", "Once", 1, -2}});
    import_rdml_data(data, true, 0, '.', model, annotations);
    // With N = 0 there is nothing to divide by, so the mean and the error take the fixed texts
    // "1.0" and "0.0".
    EXPECT_EQ(row(model.amplicon_table, 1),
              (std::vector<std::string>{"1", "None", "0", "0", "0", "1.0", "0.0"}));
    // One valid reaction gives a mean but no spread: SumRes2 is 0.1^2 * 1 * 0 = 0, and the
    // division by 1 * 0 is replaced by the text "0.0".
    EXPECT_EQ(row(model.amplicon_table, 2),
              (std::vector<std::string>{"2", "Once", "1.9", "0", "1", "1.9", "0.0"}));
}

TEST_F(RdmlImportTest, OnlyTheFirstSamplesPropertiesBecomeColumns) {
    // S2 has one property that S1 lacks and one that differs from it only in letter case.
    const std::vector<RdmlSample> samples = {sample("S1", "liver", "1"),
                                             {"S2", {{"organ", "heart"}, {"TIME", "2"}}}};
    const RdmlFileData data =
        file_of({{"A", 2, 0}}, samples, {{"S1", "A", 1, 1}, {"S2", "A", 1, 1}});
    import_rdml_data(data, true, 0, '.', model, annotations);
    // Eleven columns are the nine fixed ones plus tissue and time; "organ" adds none.
    EXPECT_EQ(model.data_table.col_count(), 11);
    EXPECT_EQ(row(model.data_table, 1)[5], "liver");
    EXPECT_EQ(row(model.data_table, 2)[5], "");  // "organ" is no column of the table
    // "TIME" finds the column "time", as property names are matched without regard to case.
    EXPECT_EQ(row(model.data_table, 2)[6], "2");
}

TEST_F(RdmlImportTest, AddedFilesPlaceAnnotationsByTheList) {
    import_rdml_data(file_of({{"A", 2, 0}}, three_samples, {{"S1", "A", 1, 1}}), true, 0, '.',
                     model, annotations);
    // Same properties in another order: the values go to the columns of their names.
    const std::vector<RdmlSample> swapped = {{"T1", {{"time", "7"}, {"tissue", "kidney"}}}};
    import_rdml_data(file_of({{"A", 2, 0}}, swapped, {{"T1", "A", 1, 1}}), false, 1, '.', model,
                     annotations);
    // Tissue and time stand at 6 and 7 instead of 5 and 6, because the added file brought the
    // "Run" column.
    EXPECT_EQ(row(model.data_table, 2)[6], "kidney");
    EXPECT_EQ(row(model.data_table, 2)[7], "7");
    // Kidney at time 7 is a new combination next to liver at time 1, so it gets the next id.
    EXPECT_EQ(row(model.data_table, 2)[5], "2");  // a tissue of its own
}

TEST_F(RdmlImportTest, UndeclaredTargetsAndSamplesLeaveCellsEmpty) {
    // The first reaction names a target the file does not declare, the second a sample it does not
    // declare.
    const RdmlFileData data =
        file_of({{"A", 2, 0}}, three_samples, {{"S1", "Other", 1000, 20}, {"S9", "A", 1000, 10}});
    import_rdml_data(data, true, 0, '.', model, annotations);
    // Without an efficiency N0 cannot be worked out, so it is -999 although the cq of 20 is valid.
    EXPECT_EQ(row(model.data_table, 1),
              (std::vector<std::string>{"1", "", "1 S1 Other", "Other", "1", "liver", "1", "1000",
                                        "", "20", "-999"}));
    // The undeclared sample has empty annotations, and this empty combination gets a tissue id of
    // its own, 2. N0 depends on the target alone: 1000 / 2^10 = 0.9765625.
    EXPECT_EQ(row(model.data_table, 2),
              (std::vector<std::string>{"2", "", "2 S9 A", "A", "2", "", "", "1000", "2", "10",
                                        "0.9765625"}));
    // Only the second reaction is on A; the one on "Other" is not counted there.
    EXPECT_EQ(model.amplicon_table.cell(4, 1), "1");
}

TEST_F(RdmlImportTest, ReactionsFindTheirSampleAndTargetIgnoringCaseEveryTime) {
    // Each spelling met again, declared or not, must find what it found the first time.
    const RdmlFileData data = file_of({{"A", 2, 0}, {"B", 4, 0}}, three_samples,
                                      {{"s3", "a", 1000, 10},
                                       {"S3", "B", 1000, 10},
                                       {"S9", "Other", 1000, 10},
                                       {"s3", "a", 1000, 10},
                                       {"S9", "Other", 1000, 10},
                                       {"S2", "b", 1000, 10}});
    import_rdml_data(data, true, 0, '.', model, annotations);
    // Picks tissue, time and efficiency, at 5, 6 and 8 in the layout without "Run": the first two
    // come from the sample, the last from the target.
    const auto found = [this](int r) {
        const std::vector<std::string> cells = row(model.data_table, r);
        return std::vector<std::string>{cells[5], cells[6], cells[8]};
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(found(1), (Texts{"heart", "1", "2"}));
    EXPECT_EQ(found(2), (Texts{"heart", "1", "4"}));
    // Row 5 repeats this reaction, so a lookup that failed must fail again in the same way and not
    // return some other sample or target.
    EXPECT_EQ(found(3), (Texts{"", "", ""}));
    EXPECT_EQ(found(4), (Texts{"heart", "1", "2"}));
    EXPECT_EQ(found(5), (Texts{"", "", ""}));
    EXPECT_EQ(found(6), (Texts{"liver", "2", "4"}));
    // A counts its two reactions spelled "a"; B counts one spelled "B" and one spelled "b".
    EXPECT_EQ(model.amplicon_table.cell(4, 1), "2");
    EXPECT_EQ(model.amplicon_table.cell(4, 2), "2");
}

TEST_F(RdmlImportTest, RefusesToAddToATableThatLostItsColumns) {
    import_rdml_data(file_of({{"A", 2, 0}}, three_samples, {{"S1", "A", 1, 1}}), true, 0, '.',
                     model, annotations);
    // Column 4 is right only while there is no "Run" column, that is, after a single file.
    delete_column(model.data_table, 4);  // "Change Tissue Annotation " removes "tissueID"
    // Copies taken after the deletion and before the refused import, as the state that must
    // survive it.
    const DataTable before = model.data_table;
    const DataTable amplicons = model.amplicon_table;
    const std::vector<std::string> list = annotations;
    // The new target "B" would need an amplicon row of its own and the second file a "Run" column,
    // so a refusal that came too late would show in the counts below.
    EXPECT_THROW(import_rdml_data(file_of({{"B", 2, 0}}, three_samples, {{"S1", "B", 1, 1}}), false,
                                  1, '.', model, annotations),
                 RdmlError);
    EXPECT_EQ(model.data_table.col_count(), before.col_count());
    // The contents are compared as well, since equal counts alone would miss a changed cell.
    for (int c = 0; c < before.col_count(); ++c)
        EXPECT_EQ(model.data_table.column(c), before.column(c));
    EXPECT_EQ(model.amplicon_table.row_count(), amplicons.row_count());
    EXPECT_EQ(annotations, list);
}

// Checks version_refusal on plain strings: an empty optional means that the version is read,
// otherwise it holds the full message for the user.
TEST(RdmlVersionTest, VersionsOneZeroToOneThreeAreRead) {
    struct Case {
        std::string version;
        std::string refusal;  // empty: read
    };
    const std::string cannot = "Velmora reads RDML versions 1.0, 1.1, 1.2 and 1.3. ";
    const std::vector<Case> cases = {
        {"1.0", ""},
        {"1.1", ""},
        {"1.2", ""},
        {"1.3", ""},
        {"not found",
         cannot + "No RDML root element with a version was found at the start of your file."},
        {"", cannot + "The version of your data reads \"\", which Velmora cannot read."},
        {"1.4", cannot + "The version of your data reads \"1.4\", which Velmora cannot read."},
        {"0.9", cannot + "The version of your data reads \"0.9\", which Velmora cannot read."},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> refusal = version_refusal(c.version);
        EXPECT_EQ(refusal.value_or(""), c.refusal) << c.version;
        // Needed beside the comparison above, where value_or("") would make a refusal with an
        // empty message look like none.
        EXPECT_EQ(refusal.has_value(), !c.refusal.empty()) << c.version;
    }
}

// Compares two ways of finding the version: the text scan and the parsed root element, whose full
// attribute decides.
TEST(RdmlVersionTest, TheRootElementItselfMustNameAVersionRead) {
    struct Case {
        std::string document;
        std::string scanned;  // what the text scan finds
        std::string refusal;  // empty: read
    };
    // A root element without content is enough, as only its version attribute is looked at.
    const auto root = [](const std::string& version) {
        return "<?xml version=\"1.0\"?>\n<rdml xmlns=\"http://www.rdml.org\" version=\"" + version +
               "\"/>";
    };
    const std::string cannot =
        "Velmora reads RDML versions 1.0, 1.1, 1.2 and 1.3. The version of your data reads \"";
    const std::vector<Case> cases = {
        {root("1.2"), "1.2", ""},
        {root("1.0"), "1.0", ""},
        {root("1.20"), "1.2", cannot + "1.20\", which Velmora cannot read."},
        {root("1.2.1"), "1.2", cannot + "1.2.1\", which Velmora cannot read."},
        {root("1.3x"), "1.3", cannot + "1.3x\", which Velmora cannot read."},
        {"<!-- <rdml version=\"1.2\" -->\n<rdml xmlns=\"http://www.rdml.org\" "
         "version=\"2.0\"/>",
         "1.2", cannot + "2.0\", which Velmora cannot read."},
    };
    for (const Case& c : cases) {
        // For "1.20", "1.2.1" and "1.3x" the scan yields just the leading "1.2" or "1.3", a
        // version that would pass on its own.
        EXPECT_EQ(rdml_version_of_text(c.document), c.scanned) << c.document;
        const std::optional<std::string> refusal =
            root_version_refusal(RdmlDocument::parse(c.document));
        EXPECT_EQ(refusal.value_or(""), c.refusal) << c.document;
    }
}

// The list may hold more than the file offers, here "dose", but not less. Order and letter case do
// not count, and an empty list matches nothing as long as the sample has properties.
TEST(RdmlAnnotationStructureTest, EveryPropertyOfTheFirstSampleMustBeListed) {
    struct Case {
        std::vector<std::string> listed;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{"tissue", "time"}, true},
        {{"TIME", "Tissue"}, true},
        {{"tissue", "time", "dose"}, true},
        {{"tissue"}, false},
        {{}, false},
    };
    // Targets and reactions are left out because only the samples take part in the comparison.
    const RdmlFileData data = file_of({}, three_samples, {});
    for (const Case& c : cases) {
        EXPECT_EQ(annotation_structure_matches(data, c.listed), c.matches)
            << ::testing::PrintToString(c.listed);
    }
}

}  // namespace
}  // namespace velmora
