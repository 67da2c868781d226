/*
 * Tests the path from RDML text to the imported tables at three levels: the reader on parsed XML,
 * the whole import of a zipped file, and the choice of the document entry within an archive. The
 * import tests describe plates as fixture structs, turn them into XML with rdml_text, zip that
 * into a scratch folder and import it into a shared model. They then read table columns back by
 * header and compare them with values worked out by hand or planted in generated curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../rdmlprep/curve_generator.h"
#include "engine/number_text.h"
#include "rdml/rdml12_reader.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_file_import.h"
#include "rdml_fixture_text.h"
#include "zip_fixture.h"

namespace velmora::testing {
namespace {

// The cells of a column below its header, found by name; empty when it is absent.
std::vector<std::string> column(const DataTable& table, const std::string& header) {
    // Row 0 holds the headers, so place 0 of the result is table row 1. Tests that index the
    // result count data rows from zero, and an empty result doubles as the sign that the analysis
    // added no such column.
    std::vector<std::string> cells;
    const int c = table.find_header(header, 2);
    if (c < 0) return cells;
    for (int r = 1; r < table.row_count(); ++r) cells.emplace_back(table.cell(c, r));
    return cells;
}

// std::stod needs a std::string, hence the copy. It throws on text that does not start with a
// number, so an empty cell ends the test with an exception instead of comparing as zero.
double number(std::string_view text) {
    return std::stod(std::string(text));
}

// Feeds the XML straight to the reader, with no archive and no tables, so a failure here points at
// parsing rather than at the import.
TEST(RdmlReachReader, EachVersionsQuirksAreRead) {
    struct Case {
        const char* title;
        std::string xml;
        std::string version;
        std::string dye;
        // Each name joins reaction id, sample and target. Spaces inside a sample id are dropped
        // here but kept in the annotations: "s 1" gives "7 s1 A" beside "sample=s 1".
        std::vector<std::string> names;  // of the rows, from place 1
        // The first sample's annotations, as property=value.
        std::vector<std::string> annotations;
        // Whether the first target has a finite efficiency; the next flag asks the same of the
        // first reaction's quantFluor. Absent values are expected to be non-finite, not zero.
        bool efficiency_given;
        bool quant_fluor_given;
    };
    // Stops inside the version attribute, so every case text begins with its version number and
    // the closing quote and bracket.
    const std::string head = "<rdml xmlns=\"http://www.rdml.org\" version=\"";
    const Case cases[] = {
        {"1.0: wells, a dye named as text, a quantity inside data, no dye element",
         head + "1.0\"><sample id=\"liver\"><type>unkn</type></sample>"
                "<sample id=\"water\"><type>ntc</type></sample>"
                "<target id=\"GAPDH\"><type>ref</type><dyeId>SYBR</dyeId></target>"
                "<experiment id=\"E\"><run id=\"R\">"
                "<react id=\"A1\"><sample id=\"liver\"/><data><tar id=\"GAPDH\"/><cq>21.5</cq>"
                "<quantity>5</quantity></data></react>"
                "<react id=\"H12\"><sample id=\"water\"/><data><tar id=\"GAPDH\"/><cq>40</cq>"
                "</data></react></run></experiment></rdml>",
         "1.0",
         "SYBR",
         {"A1 liver GAPDH", "H12 water GAPDH"},
         {"sample=liver", "sample type=unkn"},
         false,
         false},
        {"1.1: numbered reactions, samples without type, a dye element",
         head + "1.1\"><dye id=\"FAM\"/><sample id=\"s 1\"/><sample id=\"s2\"/>"
                "<target id=\"A\"><type>toi</type><amplificationEfficiency>1.9"
                "</amplificationEfficiency><dyeId id=\"FAM\"/></target>"
                "<experiment id=\"E\"><run id=\"R\"><react id=\"7\"><sample id=\"s 1\"/><data>"
                "<tar id=\"A\"/><cq>30</cq><quantFluor>0.2</quantFluor></data></react>"
                "</run></experiment></rdml>",
         "1.1",
         "FAM",
         {"7 s1 A"},
         {"sample=s 1"},
         true,
         true},
        {"1.3: annotations of the file, types per target",
         head + "1.3\"><dye id=\"FAM\"/><sample id=\"s1\"><annotation><property>organ"
                "</property><value>heart</value></annotation><type targetId=\"A\">std</type>"
                "</sample><target id=\"A\"><type>toi</type><dyeId id=\"FAM\"/></target>"
                "<experiment id=\"E\"><run id=\"R\"><react id=\"1\"><sample id=\"s1\"/><data>"
                "<tar id=\"A\"/><cq>20</cq></data></react></run></experiment></rdml>",
         "1.3",
         "FAM",
         {"1 s1 A"},
         {"organ=heart"},
         false,
         false},
        {"four dyes in a well: a row per data element",
         head + "1.2\"><dye id=\"FAM\"/><sample id=\"s\"><type>pos</type></sample>"
                "<target id=\"A\"/><target id=\"B\"/><target id=\"C\"/><target id=\"D\"/>"
                "<experiment id=\"E\"><run id=\"R\"><react id=\"1\"><sample id=\"s\"/>"
                "<data><tar id=\"A\"/><cq>20</cq></data><data><tar id=\"B\"/><cq>21</cq></data>"
                "<data><tar id=\"C\"/><cq>22</cq></data><data><tar id=\"D\"/><cq>23</cq></data>"
                "</react></run></experiment></rdml>",
         "1.2",
         "FAM",
         {"1 s A", "1 s B", "1 s C", "1 s D"},
         {"sample=s", "sample type=pos"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TRDML12 reader;
        const RdmlFileData data = reader.read_document(RdmlDocument::parse(c.xml), '.');
        EXPECT_EQ(data.version, c.version);
        EXPECT_EQ(data.dyeid, c.dye);
        // Reaction arrays are read from place 1, so place 0 is skipped, while targets and samples
        // are read from place 0.
        EXPECT_EQ(std::vector<std::string>(data.reactnames.begin() + 1, data.reactnames.end()),
                  c.names);
        std::vector<std::string> annotations;
        for (const RdmlAnnotation& a : data.samples[0].annotations) {
            annotations.push_back(a.property + "=" + a.value);
        }
        // The whole list is compared, so extra entries fail too. In the 1.3 case the file's own
        // organ annotation stands alone, with neither the sample id nor the per-target type added.
        EXPECT_EQ(annotations, c.annotations);
        EXPECT_EQ(std::isfinite(data.targeteffs[0]), c.efficiency_given);
        // The 1.0 case carries a quantity of 5 inside data and still expects no value here: only
        // quantFluor counts.
        EXPECT_EQ(std::isfinite(data.reactnq[1]), c.quant_fluor_given);
        EXPECT_TRUE(std::isfinite(data.reactcq[1]));
    }
}

// A run of `per_target` reactions of target "A" with planted curves: sample "S<k>" has
// N0 = 1e-3 * 2^-(k mod 4) times the run's factor; and one reaction of water ("NTC")
// that does not amplify. The file gives no efficiency and no quantFluor.
FixtureRun planted_run(const std::string& id, double factor, int per_target, double efficiency,
                       std::mt19937_64& random) {
    // The generator is passed by reference and advances with each curve, so the noise depends on
    // the order of calls. Reordering reactions or runs changes the curves that later ones get.
    FixtureRun run{"Exp", id, {}};
    for (int k = 0; k < per_target; ++k) {
        PlantedCurve truth;
        truth.efficiency = efficiency;
        // With factor 1, k = 0, 1, 2, 3 give 1e-3, 5e-4, 2.5e-4 and 1.25e-4, then the series
        // repeats. Neighbours within a group of four are thus 2-fold apart.
        truth.n0 = 1e-3 * std::pow(2.0, -(k % 4)) * factor;
        truth.noise = 0.001;
        const std::string sample = "S" + std::to_string(k % 4);
        run.reactions.push_back(
            {std::to_string(k + 1), sample, {{"A", "", "", generate_curve(truth, random)}}});
    }
    // Even with perfect doubling, 1e-30 needs about 100 cycles to reach 1, so only the noise
    // shows. The water reaction comes last, with id per_target + 1.
    PlantedCurve flat;
    flat.n0 = 1e-30;
    flat.noise = 0.001;
    run.reactions.push_back(
        {std::to_string(per_target + 1), "NTC", {{"A", "", "", generate_curve(flat, random)}}});
    return run;
}

// GoogleTest builds a new fixture for each test, so tables, annotations and the run counter start
// afresh per test but carry over between imports within one.
class RdmlReachImport : public ::testing::Test {
  protected:
    std::string archive(const std::string& name, const std::string& xml) const {
        const std::string path = folder.file(name);
        write_zip(path, {{"rdml_data.xml", xml}});
        return path;
    }

    // Adds the imported runs to the counter after the call, so a later file continues the
    // numbering: after three runs the next one is 4. The `first` flag does not reset the counter;
    // a test that starts over must do so itself.
    RdmlImportOutcome import(const std::string& path, bool first, const RdmlImportHooks& hooks) {
        RdmlImportOutcome outcome =
            import_rdml_file(path, first, runcounter, '.', model, annotations, hooks);
        runcounter += outcome.runs;
        return outcome;
    }

    ScopedDecimalSeparator separator{'.'};
    ScratchFolder folder;
    CorrectionModel model;
    std::vector<std::string> annotations;
    int runcounter = 0;
};

TEST_F(RdmlReachImport, EveryRunIsASessionWithItsId) {
    FixtureDocument plates;
    plates.samples = {{"liver", ""}, {"heart", ""}};
    plates.targets = {{"A", "2", "0.01"}, {"B", "1.9", "0"}};
    // One well yields two data elements, hence two table rows: A with quantFluor 100, then B with
    // 50, both at the same Cq.
    const auto well = [](const std::string& id, const std::string& sample, const char* cq) {
        return FixtureReaction{id, sample, {{"A", cq, "100", {}}, {"B", cq, "50", {}}}};
    };
    // Four wells give 8 rows: places 0 to 3 are run 1, 4 and 5 run 2, 6 and 7 run 3. The id R1
    // occurs in both experiments, so the Run ID text needs the experiment to tell them apart.
    plates.runs = {{"E1", "R1", {well("1", "liver", "20"), well("2", "heart", "21")}},
                   {"E1", "R2", {well("1", "liver", "22")}},
                   {"E2", "R1", {well("1", "heart", "23")}}};
    const RdmlImportOutcome first = import(archive("plates.rdml", rdml_text(plates)), true, {});
    ASSERT_TRUE(first.ok()) << first.detail;
    EXPECT_EQ(first.runs, 3);
    EXPECT_EQ(first.reactions, 8);
    EXPECT_EQ(model.data_table.header(2), "Run");
    EXPECT_EQ(column(model.data_table, "Run"),
              (std::vector<std::string>{"1", "1", "1", "1", "2", "2", "3", "3"}));
    EXPECT_EQ(column(model.data_table, "Run ID")[4], "plates.rdml: E1/R2");
    EXPECT_EQ(column(model.data_table, "Run ID")[7], "plates.rdml: E2/R1");
    EXPECT_EQ(column(model.data_table, "ampliconID")[1], "B");
    // Samples without annotations are told apart by their ids.
    EXPECT_EQ(annotations, std::vector<std::string>{"sample"});
    EXPECT_EQ(column(model.data_table, "sample")[2], "heart");
    // N0 = quantFluor / efficiency^Cq of the row's own target.
    EXPECT_NEAR(number(column(model.data_table, "N0")[1]), 50 / std::pow(1.9, 20), 1e-9);
    // Each run is a plate of its own for the pooled efficiency: A counts 4 reactions.
    EXPECT_EQ(model.amplicon_table.cell(4, 1), "4");

    // Keeps the samples and targets and replaces only the runs. Importing with `first` false must
    // append to the rows already there, which is why the last row is checked.
    FixtureDocument single = plates;
    single.runs = {{"E", "Plate", {well("5", "liver", "24")}}};
    const RdmlImportOutcome added = import(archive("single.rdml", rdml_text(single)), false, {});
    ASSERT_TRUE(added.ok()) << added.detail;
    EXPECT_EQ(column(model.data_table, "Run").back(), "4");
    EXPECT_EQ(column(model.data_table, "Run ID").back(), "single.rdml: E/Plate");
    EXPECT_EQ(runcounter, 4);
}

// Only the curves carry information here: the targets have no efficiency and the data no cq or
// quantFluor, so results must come from the analysis. The fixed seed keeps the random sequence
// repeatable.
TEST_F(RdmlReachImport, PlantedCurvesGiveTheirEfficiencyAndN0Ratios) {
    std::mt19937_64 random(7);
    constexpr double efficiency = 1.92;
    FixtureDocument document;
    document.version = "1.1";
    document.samples = {
        {"S0", "unkn"}, {"S1", "unkn"}, {"S2", "unkn"}, {"S3", "unkn"}, {"NTC", "ntc"}};
    document.targets = {{"A", "", ""}};
    // Braced lists are evaluated from left to right, so R1 takes its noise from the generator
    // before R2.
    document.runs = {planted_run("R1", 1.0, 48, efficiency, random),
                     planted_run("R2", 4.0, 48, efficiency, random)};
    const RdmlImportOutcome outcome =
        import(archive("planted.rdml", rdml_text(document)), true, {});
    ASSERT_TRUE(outcome.ok()) << outcome.detail;
    // Target A counts once per run, giving 2. Each run has 48 amplifying reactions and one water,
    // so 98 are analysed and 2 do not amplify.
    EXPECT_EQ(outcome.completion.analysed_targets, 2);
    EXPECT_EQ(outcome.completion.analysed_reactions, 98);
    EXPECT_EQ(outcome.completion.no_amplification, 2);
    EXPECT_EQ(outcome.completion.assumed_efficiency, 0);

    // The pooled efficiency of the two runs.
    EXPECT_NEAR(number(model.amplicon_table.cell(5, 1)), efficiency, 0.01);
    const std::vector<std::string> n0 = column(model.data_table, "N0");
    const std::vector<std::string> amplification = column(model.data_table, "amplification");
    const std::vector<std::string> samples = column(model.data_table, "sample");
    // Stops the test before the fixed places below are read. Places 0 to 47 are run 1's samples,
    // 48 its water, and run 2 starts at 49.
    ASSERT_EQ(n0.size(), 98u);
    // Reactions 1 and 2 of run 1 are 2-fold apart, reaction 1 of run 2 is 4-fold above
    // reaction 1 of run 1; the water reactions did not amplify.
    EXPECT_NEAR(number(n0[0]) / number(n0[1]), 2.0, 0.1);
    EXPECT_NEAR(number(n0[49]) / number(n0[0]), 4.0, 0.2);
    EXPECT_EQ(samples[48], "NTC");
    // A reaction without amplification shows -999 as its N0, so that value must not enter a ratio.
    EXPECT_EQ(n0[48], "-999");
    EXPECT_EQ(amplification[48], "0");
    EXPECT_EQ(amplification[0], "1");
    EXPECT_EQ(column(model.data_table, "sample type")[48], "ntc");
    // The threshold the analysis set is the reactions' "Nq threshold".
    EXPECT_GT(number(column(model.data_table, "Nq threshold")[0]), 0.0);
}

TEST_F(RdmlReachImport, TheCurveChoiceDecidesWhatIsAnalysed) {
    std::mt19937_64 random(11);
    FixtureDocument document;
    document.samples = {{"S0", ""}, {"S1", ""}, {"S2", ""}, {"S3", ""}, {"NTC", ""}};
    document.runs = {planted_run("R1", 1.0, 24, 1.9, random)};
    // Every reaction also carries the instrument's Cq at a threshold of its own.
    for (FixtureReaction& reaction : document.runs[0].reactions) reaction.data[0].cq = "25";
    struct Case {
        const char* title;
        bool target_efficiency;  // the file gives the target's efficiency and thresholds
        CurveChoice choice;
        bool analysed;
    };
    // Covers both sides of when_missing: it analyses if the file lacks values and leaves the
    // curves alone if nothing is lacking. The other two rows show never and always overriding
    // that.
    const Case cases[] = {
        {"missing values, when missing", false, CurveChoice::when_missing, true},
        {"missing values, never", false, CurveChoice::never, false},
        {"all values, when missing", true, CurveChoice::when_missing, false},
        {"all values, always", true, CurveChoice::always, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FixtureDocument variant = document;
        variant.targets = {{"A", c.target_efficiency ? "1.8" : "", "0"}};
        if (c.target_efficiency) {
            for (FixtureReaction& reaction : variant.runs[0].reactions) reaction.data[0].nq = "7";
        }
        // The four imports share one fixture and each counts as a first file, so the tables,
        // annotations and run counter of the previous case must go.
        model.reset_tables();
        annotations.clear();
        runcounter = 0;
        int asked = 0;
        RdmlImportHooks hooks;
        hooks.curves = c.choice;
        // Stands in for the user's answer and counts how often it is requested. The counter is
        // captured by reference and must outlive the import call.
        hooks.efficiency = [&asked] {
            ++asked;
            return 1.5;
        };
        const RdmlImportOutcome outcome =
            import(archive("choice.rdml", rdml_text(variant)), true, hooks);
        ASSERT_TRUE(outcome.ok()) << outcome.detail;
        EXPECT_EQ(outcome.completion.analysed_targets > 0, c.analysed);
        EXPECT_EQ(column(model.data_table, "amplification").empty(), !c.analysed);
        const double first_n0 = number(column(model.data_table, "N0")[0]);
        // The analysis must find the planted 1.9 without asking. In the "always" case the file
        // says 1.8, so this also shows that the fitted efficiency replaces the given one.
        if (c.analysed) {
            EXPECT_EQ(asked, 0);
            EXPECT_NEAR(number(model.amplicon_table.cell(5, 1)), 1.9, 0.03);
        } else if (c.target_efficiency) {
            // The expected N0 is only about 2.9e-6, so the ratio is compared with 1 to make the
            // tolerance relative.
            EXPECT_NEAR(first_n0 / (7 / std::pow(1.8, 25)), 1.0, 1e-12);
        } else {
            // Never analysed, nothing given: the efficiency asked for and the threshold 1.
            EXPECT_EQ(asked, 1);
            // All 25 reactions, 24 samples and the water, lack a threshold, yet the efficiency is
            // asked for once, for the single target. N0 becomes 1 / 1.5^25, about 3.96e-5.
            EXPECT_EQ(outcome.completion.assumed_threshold, 25);
            EXPECT_NEAR(first_n0, 1 / std::pow(1.5, 25), 1e-12);
        }
    }
}

TEST(RdmlReachArchive, TheEntryWhoseRootIsRdmlIsTaken) {
    ScratchFolder folder;
    // The root has a namespace prefix and follows a declaration and a comment, so the entry is
    // recognised only if these are skipped and the local name is compared.
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<r:rdml "
        "xmlns:r=\"http://www.rdml.org\" version=\"1.1\"/>";
    // Entry names give no hint: the document sits in "Plate 7.xml". Two matching entries are as
    // undecided as none, and both lead to the question.
    const struct {
        const char* title;
        std::vector<ZipEntry> entries;
        std::string taken;  // empty: the user is asked
    } cases[] = {
        {"one of several",
         {{"settings.xml", "<settings/>"},
          {"Plate 7.xml", doc},
          {"layout.xml", "<?xml version=\"1.0\"?><layout/>"}},
         doc},
        {"two documents", {{"a.xml", doc}, {"b.xml", doc}}, ""},
        {"none", {{"a.xml", "<a/>"}, {"b.xml", "<b/>"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = folder.file("entries.rdml");
        write_zip(path, c.entries);
        int asked = 0;
        std::string text;
        const ExtractResult result = extract_rdml_document(
            path,
            [&asked](const std::vector<std::string>&) -> std::optional<size_t> {
                // Returning no index means the user declines. The extraction must then fail and
                // leave the text empty, whereas a single match must be taken without this call.
                ++asked;
                return std::nullopt;
            },
            text);
        EXPECT_EQ(asked, c.taken.empty() ? 1 : 0);
        EXPECT_EQ(result.ok(), !c.taken.empty());
        EXPECT_EQ(text, c.taken);
    }
}

}  // namespace
}  // namespace velmora::testing
