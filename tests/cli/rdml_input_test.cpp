/*
 * Runs the command-line program on small RDML documents and checks its exit code, its messages and
 * the files it writes. The XML text comes from rdml_document or, where runs, types or curves
 * matter, from a FixtureDocument; it is zipped, handed to run, and the results are read back from
 * the CSV table, the JSON or HTML report or the written RDML archive. Expected numbers follow from
 * the planted ones: N0 is the threshold divided by the efficiency to the power Cq, and a session's
 * factor is its deviation from the geometric mean of the sessions. Most documents are tiny so that
 * these values can be worked out by hand.
 */
#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <random>

#include "../rdml/rdml_fixture_text.h"
#include "../rdmlprep/curve_generator.h"
#include "cli_fixture.h"
#include "version.h"

namespace velmora {
namespace {

using namespace cli_testing;

// One reaction of a test document: sample, target, and the texts of cq and quantFluor.
struct Reaction {
    std::string sample;
    std::string target;
    // Kept as text, so that a test can write "2,5" with a decimal comma, or "-1" and "0" for a
    // reaction that did not amplify.
    std::string cq;
    std::string nq;
};

// One target: id and the texts of its efficiency and standard error.
struct Target {
    std::string id;
    // An empty text leaves the element out of the document, whereas the standard error is written
    // even when it is empty.
    std::string efficiency;
    std::string se;
};

// A sample with its annotations (property, value).
struct Sample {
    std::string id;
    // Each property becomes a column of the table under its own name, in this order, so files used
    // together need the same properties.
    std::vector<std::pair<std::string, std::string>> annotations;
};

// An RDML document with one experiment "Exp", its run and the dye "SYBR".
std::string rdml_document(const std::vector<Sample>& samples, const std::vector<Target>& targets,
                          const std::vector<Reaction>& reactions,
                          const std::string& version = "1.2") {
    // The texts are joined as they are, without XML escaping, so ids and values passed in must not
    // contain characters such as & or <. The version is not checked either, which lets a test
    // write one that the program refuses.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdml xmlns=\"http://www.rdml.org\" "
        "version=\"" +
        version + "\">\n<dye id=\"SYBR\"/>\n";
    for (const Sample& sample : samples) {
        xml += "<sample id=\"" + sample.id + "\">";
        for (const auto& [property, value] : sample.annotations) {
            xml += "<annotation><property>" + property + "</property><value>" + value +
                   "</value></annotation>";
        }
        xml += "<type>unkn</type></sample>\n";
    }
    for (const Target& target : targets) {
        xml += "<target id=\"" + target.id + "\"><type>toi</type>";
        if (!target.efficiency.empty()) {
            xml += "<amplificationEfficiency>" + target.efficiency + "</amplificationEfficiency>";
        }
        xml += "<amplificationEfficiencySE>" + target.se +
               "</amplificationEfficiencySE><dyeId id=\"SYBR\"/></target>\n";
    }
    xml += "<experiment id=\"Exp\"><run id=\"run1\">\n";
    for (size_t i = 0; i < reactions.size(); ++i) {
        const Reaction& reaction = reactions[i];
        // Reactions are numbered from 1 in the order given; the number comes back as the start of
        // the "name" column, as in "2 S1 A".
        xml += "<react id=\"" + std::to_string(i + 1) + "\"><sample id=\"" + reaction.sample +
               "\"/><data><tar id=\"" + reaction.target + "\"/><cq>" + reaction.cq +
               "</cq><quantFluor>" + reaction.nq + "</quantFluor></data></react>\n";
    }
    return xml + "</run></experiment>\n</rdml>\n";
}

class RdmlInputTest : public CliTest {
  protected:
    // Wraps the XML text as the one entry of a zip archive, which is the form the import expects;
    // bare XML under an .rdml name is refused.
    std::string write_rdml(const std::string& name, const std::string& document) const {
        return write_zip(name, {{"rdml_data.xml", document}});
    }

    // Corrects one RDML file by its runs, the samples as the condition, into c.csv and
    // report.json.
    RunResult run_cli_correct(const std::string& file, std::vector<std::string> extra = {}) {
        // The "Run" column exists only when the inputs hold more than one run, so a file of a
        // single run cannot be corrected through this helper. Each call uses the same two output
        // names, so results must be read before the next call.
        std::vector<std::string> args = {
            "correct", file,       "--session",   "Run",      "--condition",
            "sample",  "--output", path("c.csv"), "--report", path("report.json")};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
};

// Shared by many documents, so that their annotation structure agrees; two files with different
// properties are refused when they are read together.
const std::vector<Sample> kLiver = {{"S1", {{"tissue", "liver"}}}};

// Follows two files through 'table' and then 'correct'. The first part fixes the columns and N0 as
// they are read, the second the defaults, the session factors and the columns that the correction
// adds.
TEST_F(RdmlInputTest, FilesAreRunsAndTheCorrectionGivesCqCorr) {
    // One sample measured at 2^-20 and 2^-21 of 1000 on two plates, each with a reaction
    // that did not amplify.
    const std::string a = write_rdml(
        "a.rdml", rdml_document(kLiver, {{"A", "2", "0.0625"}},
                                {{"S1", "A", "20.0", "1000"}, {"S1", "A", "-1", "1000"}}));
    // The extension is in capitals here, so the input type must be recognised without regard to
    // case.
    const std::string b = write_rdml(
        "b.RDML", rdml_document(kLiver, {{"A", "2", "0.0625"}},
                                {{"S1", "A", "21.0", "1000"}, {"S1", "A", "0", "1000"}}));

    const RunResult t = run({"table", a, b, "--output", path("t.csv")});
    ASSERT_EQ(t.code, 0) << t.err;
    const auto rows = table("t.csv");
    EXPECT_EQ(rows[0], (CsvRow{"case", "included", "Run", "name", "ampliconID", "tissueID",
                               "tissue", "Nq threshold", "Mean PCR E", "Cq", "N0"}));
    // With two files of one run each, the run number tells the files apart, while the reaction
    // numbers in "name" start again at 1 in each file.
    EXPECT_EQ(column(rows, "Run"), (std::vector<std::string>{"1", "1", "2", "2"}));
    EXPECT_EQ(column(rows, "name"),
              (std::vector<std::string>{"1 S1 A", "2 S1 A", "1 S1 A", "2 S1 A"}));
    EXPECT_EQ(column(rows, "tissueID"), (std::vector<std::string>{"1", "1", "1", "1"}));
    const auto n0 = column(rows, "N0");
    ASSERT_EQ(n0.size(), 4u);
    // An exact comparison is possible because dividing by a power of two changes only the exponent
    // of the double; the table must therefore write enough digits to give the same number back.
    EXPECT_EQ(number(n0[0]), 1000 / std::pow(2.0, 20));
    // A Cq of -1, and one of 0 in the second file, means no amplification: no N0 can be computed
    // and the cell holds the missing mark -999.
    EXPECT_EQ(n0[1], "-999");
    EXPECT_EQ(number(n0[2]), 1000 / std::pow(2.0, 21));
    EXPECT_EQ(n0[3], "-999");

    // The files are the sessions and N0 the value without being named.
    const RunResult r =
        run({"correct", a, b, "--output", path("c.csv"), "--report", path("report.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    const json rep = report();
    ASSERT_EQ(rep["sessions"].size(), 2u);
    // The N0 values of the files are 1000/2^20 and 1000/2^21, with the geometric mean 1000/2^20.5.
    // The first file lies above it by the factor 2^0.5 and the second below it by the same factor.
    EXPECT_NEAR(rep["sessions"][0]["factor"].get<double>(), kRoot2, 1e-12);
    EXPECT_NEAR(rep["sessions"][1]["factor"].get<double>(), 1 / kRoot2, 1e-12);
    // The command named neither column, so the report has to record the session and the value that
    // were chosen for it.
    EXPECT_EQ(rep["history"][0][2], "Run");
    EXPECT_EQ(rep["history"][0][4], "N0");
    // One reaction per file leaves no spread to pool.
    EXPECT_EQ(rep["amplicons"], json::parse(R"([["1", "A", "4", "0", "2", "2", "0"]])"));

    const auto corrected = table("c.csv");
    const auto& headers = corrected[0];
    ASSERT_GE(headers.size(), 3u);
    // The three columns of the correction come last, after all columns of the input, so they are
    // picked from the end of the header.
    EXPECT_EQ((CsvRow{headers.end() - 3, headers.end()}),
              (CsvRow{"r_N0", "Overall_Eff", "CqCorr"}));
    // Both corrected values are 1000 / 2^20.5: 20.5 - log2(1000) cycles to reach 1.
    const double cycles = 20.5 - std::log2(1000.0);
    const auto cq_corr = column(corrected, "CqCorr");
    const auto efficiency = column(corrected, "Overall_Eff");
    // The second and fourth rows are the reactions without amplification: they get no efficiency,
    // and -1 as their corrected Cq.
    const std::vector<std::string> expected_efficiency{"2", "", "2", ""};
    ASSERT_EQ(cq_corr.size(), 4u);
    EXPECT_EQ(efficiency, expected_efficiency);
    for (size_t i = 0; i < 4; ++i) {
        if (expected_efficiency[i].empty()) {
            EXPECT_EQ(cq_corr[i], "-1") << i;
        } else {
            EXPECT_NEAR(number(cq_corr[i]), cycles, 1e-12) << i;
        }
    }
}

// The files give an efficiency and a standard error per target, not per reaction, so pooling has
// to weight each file by its number of amplified reactions.
TEST_F(RdmlInputTest, EfficienciesArePooledOverTheFiles) {
    // Four and nine reactions of target A with positive Cq, at 1.75 and 1.875.
    const auto reactions = [](int count) {
        std::vector<Reaction> list(static_cast<size_t>(count), {"S1", "A", "20.0", "1000"});
        // Target B has no positive Cq in either file, so it shows what is reported when there is
        // nothing to pool.
        list.push_back({"S1", "B", "-1", "1000"});
        return list;
    };
    const std::vector<Target> targets1{{"A", "1.75", "0.0625"}, {"B", "1.9", "0.01"}};
    // The lower-case "a" must be joined with "A" of the first file, whose spelling is the one
    // reported.
    const std::vector<Target> targets2{{"a", "1.875", "0.03125"}, {"B", "1.9", "0.01"}};
    const std::string a = write_rdml("a.rdml", rdml_document(kLiver, targets1, reactions(4)));
    const std::string b = write_rdml("b.rdml", rdml_document(kLiver, targets2, reactions(9)));
    const RunResult r = run({"correct", a, b, "--report", path("report.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    // For A the weighted sum is 4 * 1.75 + 9 * 1.875 = 23.875, and over 13 reactions the mean is
    // 1.8365. The squares are 4 * 3 * 0.0625^2 + 9 * 8 * 0.03125^2 = 0.1171875, and the root of
    // that over 13 * 12 gives the error 0.0274. B has a count of zero and is reported with
    // efficiency 1 and error 0 instead of a division by zero.
    EXPECT_EQ(report()["amplicons"], json::parse(R"([
        ["1", "A", "23.875", "0.1171875", "13", "1.83653846153846", "0.0274080631033447"],
        ["2", "B", "0", "0", "0", "1.0", "0.0"]])"));
}

TEST_F(RdmlInputTest, OneFileOfOneRunNeedsItsSessionColumnNamed) {
    // The plate is a sample annotation here, and each sample lies on its own plate, so the one run
    // still holds two sessions when that column is named.
    const std::vector<Sample> samples = {{"S1", {{"plate", "p1"}, {"gene", "x"}}},
                                         {"S2", {{"plate", "p2"}, {"gene", "x"}}}};
    const std::string file = write_rdml(
        "one.rdml", rdml_document(samples, {{"A", "2", "0"}},
                                  {{"S1", "A", "20.0", "1000"}, {"S2", "A", "21.0", "1000"}}));
    const RunResult t = run({"table", file, "--output", path("t.csv")});
    ASSERT_EQ(t.code, 0) << t.err;
    // A single run has nothing to tell apart, so the table has no "Run" column; this is why the
    // session cannot be filled in by default below.
    EXPECT_EQ(table("t.csv")[0],
              (CsvRow{"case", "included", "name", "ampliconID", "tissueID", "plate", "gene",
                      "Nq threshold", "Mean PCR E", "Cq", "N0"}));

    const RunResult unnamed = run({"correct", file});
    EXPECT_EQ(unnamed.code, 2);
    EXPECT_NE(unnamed.err.find("'correct' on an RDML file of one run needs --session COL"),
              std::string::npos)
        << unnamed.err;

    const RunResult named = run({"correct", file, "--session", "plate", "--output", path("c.csv"),
                                 "--report", path("report.json")});
    ASSERT_EQ(named.code, 0) << named.err;
    // Without a condition the two reactions are compared directly: Cq 20 against 21 at efficiency
    // 2 puts the second plate a factor 2^0.5 below the geometric mean.
    EXPECT_NEAR(report()["sessions"][1]["factor"].get<double>(), 1 / kRoot2, 1e-12);
    const auto cq_corr = column(table("c.csv"), "CqCorr");
    ASSERT_EQ(cq_corr.size(), 2u);
    // Both reactions end at 1000/2^20.5, so their corrected Cq is the same, about 10.534.
    for (const auto& cell : cq_corr) EXPECT_NEAR(number(cell), 20.5 - std::log2(1000.0), 1e-12);
}

TEST_F(RdmlInputTest, FileSeparatorIsReadAndOutputSeparatorWritten) {
    // A file that writes its numbers with decimal commas.
    const std::string a = write_rdml(
        "a.rdml", rdml_document(kLiver, {{"A", "1,5", "0,25"}}, {{"S1", "A", "2,5", "0,5"}}));
    // The same efficiency and threshold with decimal points: the separator has to be recognised
    // for each file, since both are read in one command.
    const std::string b = write_rdml(
        "b.rdml", rdml_document(kLiver, {{"A", "1.5", "0.25"}}, {{"S1", "A", "3.5", "0.5"}}));
    struct Case {
        std::vector<std::string> options;
        // Separator between the cells of the output; it changes to a semicolon when the comma is
        // used inside the numbers.
        char delimiter;
        std::vector<std::string> efficiencies;  // "Mean PCR E"
        std::vector<std::string> cq;
    };
    const Case cases[] = {
        {{}, ',', {"1.5", "1.5"}, {"2.5", "3.5"}},
        {{"--decimal-separator", ","}, ';', {"1,5", "1,5"}, {"2,5", "3,5"}},
    };
    // The option changes only how the output is written. Both cases must read the same numbers
    // from the files, so the expected N0 and CqCorr below do not depend on the case.
    for (const auto& c : cases) {
        std::vector<std::string> args{"correct", a, b, "--output", path("c.csv")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto rows = table("c.csv", c.delimiter);
        EXPECT_EQ(column(rows, "Mean PCR E"), c.efficiencies);
        EXPECT_EQ(column(rows, "Cq"), c.cq);
        const auto n0 = column(rows, "N0");
        ASSERT_EQ(n0.size(), 2u);
        // Reads as 0.5 / 1.5^2.5, about 0.1814, and the second file as about 0.1210. Their
        // geometric mean is 0.5 / 1.5^3, about 0.1481, and it takes 4.7095 cycles at 1.5 to bring
        // that to 1.
        EXPECT_NEAR(number(n0[0]), 0.5 / std::pow(1.5, 2.5), 1e-15);
        EXPECT_NEAR(number(n0[1]), 0.5 / std::pow(1.5, 3.5), 1e-15);
        const auto cq_corr = column(rows, "CqCorr");
        ASSERT_EQ(cq_corr.size(), 2u);
        // Both corrected to 0.5 / 1.5^3: 3 - log(0.5) / log(1.5) cycles.
        for (const auto& cell : cq_corr) {
            EXPECT_NEAR(number(cell), 3 + std::log(2.0) / std::log(1.5), 1e-9);
        }
    }
}

// Each refusal must end with exit code 2, a single line that starts with the program's name, and
// no output file. Where one file of several is at fault, it stands after a good one, so the
// message has to name the right file.
TEST_F(RdmlInputTest, RefusedFilesAndMixedInputsExitWithTwo) {
    const std::string good = write_rdml(
        "good.rdml", rdml_document(kLiver, {{"A", "2", "0"}}, {{"S1", "A", "20.0", "1000"}}));
    const std::string v14 = write_rdml(
        "v14.rdml", rdml_document(kLiver, {{"A", "2", "0"}}, {{"S1", "A", "20.0", "1000"}}, "1.4"));
    const std::string other_annotation =
        write_rdml("other.rdml", rdml_document({{"S1", {{"organ", "liver"}}}}, {{"A", "2", "0"}},
                                               {{"S1", "A", "20.0", "1000"}}));
    // An efficiency that is no number stops the import; it is not treated like a missing one.
    const std::string no_efficiency = write_rdml(
        "noeff.rdml", rdml_document(kLiver, {{"A", "x", "0"}}, {{"S1", "A", "20.0", "1000"}}));
    const std::string no_xml = write_zip("noxml.rdml", {{"notes.txt", "hello"}});
    // Valid XML that was not zipped; it must give the same explanation as an archive without an
    // XML file.
    const std::string not_zip = write("plain.rdml", "<rdml version=\"1.2\"/>\n");
    const std::string csv = write("plain.csv", "plate,N0\n1,2\n");
    const std::string absent = path("absent.rdml");
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of the one-line message
    };
    const Case cases[] = {
        {{"table", good, v14},
         v14 + ": Velmora reads RDML versions 1.0, 1.1, 1.2 and 1.3. The version of your data "
               "reads \"1.4\""},
        {{"table", good, other_annotation},
         other_annotation +
             ": Sample annotation structure should be the same in RDML files. File not imported."},
        {{"correct", good, no_efficiency}, no_efficiency + ": Import RDML data failed: "},
        {{"table", no_xml},
         no_xml + ": RDML archive should contain an XML file. Unzipping RDML file failed. Maybe "
                  "unzipping, rezipping and renaming from .zip to .rdml will help."},
        {{"table", not_zip},
         not_zip + ": RDML archive should contain an XML file. Unzipping RDML file failed."},
        {{"table", absent}, "cannot read '" + absent + "'"},
        {{"table", good, csv}, "RDML inputs cannot be mixed with CSV or workbook inputs"},
        {{"correct", csv, good, "--session", "plate", "--value", "N0"},
         "RDML inputs cannot be mixed"},
        {{"table", good, "--missing", "NA"}, "--missing does not apply to RDML inputs"},
        {{"table", good, "--sheet", "Data"}, "--sheet applies to .xlsx and .ods inputs only"},
        {{"correct", good, good, "--value", "Cq", "--session", "organ"}, "unknown column 'organ'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // One output path serves all cases. None of them may create it, so a file left by one case
        // would make the following cases fail too.
        args.insert(args.end(), {"--output", path("t.csv")});
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_EQ(r.err.rfind("velmora-cli: ", 0), 0u) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
        // A count of one newline means that the whole explanation, however long, stays on one
        // line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.message << ": " << r.err;
        EXPECT_FALSE(fs::exists(path("t.csv"))) << c.message;
    }
}

TEST_F(RdmlInputTest, UnusableTemporaryFolderDoesNotStopTheImport) {
    const std::string good = write_rdml(
        "good.rdml", rdml_document(kLiver, {{"A", "2", "0"}}, {{"S1", "A", "20.0", "1000"}}));
    const char* saved = std::getenv("TMPDIR");
    // The text is copied because setenv may overwrite or free what getenv returned.
    const std::string previous = saved != nullptr ? saved : "";
    // This changes the environment of the test process itself, and the folder named was never
    // created.
    setenv("TMPDIR", path("absent").c_str(), 1);
    const RunResult r = run({"table", good, "--output", path("t.csv")});
    // Restored before the first check, so that neither a failure here nor the tests that follow
    // see the changed variable.
    if (saved != nullptr) {
        setenv("TMPDIR", previous.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // The document is read in memory: no temporary file is needed.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("t.csv")));
}

TEST_F(RdmlInputTest, ExampleFilesCorrectToThePlateEffects) {
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    // Without the variable the test fails instead of being skipped; the check must come first,
    // since a path cannot be built from a null pointer.
    ASSERT_NE(source, nullptr);
    const fs::path rdml = fs::path(source) / "examples" / "rdml";
    std::vector<std::string> args{"correct"};
    for (const char* name : {"plate1.rdml", "plate2.rdml", "plate3.rdml"}) {
        args.push_back((rdml / name).string());
    }
    args.insert(args.end(), {"--condition", "tissueID", "--condition", "ampliconID", "--output",
                             path("c.csv"), "--report", path("report.json")});
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const json rep = report();
    // A fatal failure inside a helper leaves only the helper; this wrapper ends the test as well,
    // so that the checks below do not run on an unexpected report.
    ASSERT_NO_FATAL_FAILURE(expect_example_plate_factors(rep));
    ASSERT_EQ(rep["amplicons"].size(), 4u);
    for (const auto& amplicon : rep["amplicons"]) {
        // Element 5 of an amplicon's row is its pooled mean efficiency, so each of the four must
        // lie between 1.83 and 1.97.
        EXPECT_NEAR(number(amplicon[5]), 1.9, 0.07) << amplicon[1];
    }
    // Every reaction with N0 has a corrected Cq; a reaction without has -1.
    const auto rows = table("c.csv");
    const auto n0 = column(rows, "N0");
    const auto cq_corr = column(rows, "CqCorr");
    ASSERT_EQ(n0.size(), 180u);
    ASSERT_EQ(cq_corr.size(), 180u);
    for (size_t i = 0; i < n0.size(); ++i) {
        // The missing mark of N0 decides what is expected, so a reaction cannot lose its corrected
        // Cq unnoticed, nor get one without an N0.
        if (n0[i] == "-999") {
            EXPECT_EQ(cq_corr[i], "-1") << i;
        } else {
            EXPECT_GT(number(cq_corr[i]), 0) << i;
        }
    }
}

// A file of three runs in two experiments, samples without annotations, the instrument's
// Cq at a common threshold and the efficiency 2: sample S1 at Cq 20, 21, 19 and S2 at 25,
// 26, 24, so the runs differ by the factors 2, 1, 4: 1, 1/2 and 2 against their geometric
// mean.
TEST_F(RdmlInputTest, EachRunOfAFileIsASession) {
    using testing::FixtureDocument;
    using testing::FixtureReaction;
    FixtureDocument document;
    document.samples = {{"S1", "unkn"}, {"S2", "unkn"}};
    document.targets = {{"A", "2", "0"}};
    // The name hides the member function run within this test, which is why the program is started
    // through CliTest::run below.
    const auto run = [](const char* experiment, const char* id, const char* s1, const char* s2) {
        return testing::FixtureRun{experiment,
                                   id,
                                   {FixtureReaction{"A1", "S1", {{"A", s1, "1000", {}}}},
                                    FixtureReaction{"A2", "S2", {{"A", s2, "1000", {}}}}}};
    };
    document.version = "1.0";
    // Two runs carry the id P1 in different experiments. They must stay separate sessions, so the
    // id alone cannot be the key.
    document.runs = {run("E1", "P1", "20", "25"), run("E1", "P2", "21", "26"),
                     run("E2", "P1", "19", "24")};
    const std::string file = write_rdml("runs.rdml", testing::rdml_text(document));
    // The runs are the sessions whether "Run" is named or not.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named);
        const RunResult r =
            named ? run_cli_correct(file)
                  : CliTest::run({"correct", file, "--condition", "sample", "--output",
                                  path("c.csv"), "--report", path("report.json")});
        ASSERT_EQ(r.code, 0) << r.err;
        const json rep = report();
        ASSERT_EQ(rep["sessions"].size(), 3u);
        // Both samples have their mean Cq in the first run, so a run's factor is 2 to the power of
        // that mean minus its own Cq: 20 - 20, 20 - 21 and 20 - 19 give 1, 0.5 and 2.
        EXPECT_NEAR(rep["sessions"][0]["factor"].get<double>(), 1.0, 1e-6);
        EXPECT_NEAR(rep["sessions"][1]["factor"].get<double>(), 0.5, 1e-6);
        EXPECT_NEAR(rep["sessions"][2]["factor"].get<double>(), 2.0, 1e-6);
        EXPECT_NE(r.err.find("runs.rdml: Read RDML 1.0: 3 runs, 6 reactions, 1 target."),
                  std::string::npos)
            << r.err;
        // File, experiment and run id together make the label, which keeps the two runs named P1
        // apart for the reader as well.
        EXPECT_EQ(column(table("c.csv"), "Run ID")[0], "runs.rdml: E1/P1");
    }
    // A condition that is the runs themselves is refused as when "Run" is named.
    const RunResult refused = CliTest::run({"correct", file, "--condition", "Run"});
    // The session was filled in by default here, so the check for a condition equal to the session
    // has to come after that default is set.
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("--condition 'Run' is the session column"), std::string::npos)
        << refused.err;
}

// Planted curves of two runs whose starting quantities differ by the factor 3: no
// efficiency, no threshold, no Cq in the file; the analysis supplies them.
TEST_F(RdmlInputTest, PlantedCurvesAreCorrectedToThePlantedFactors) {
    // A fixed seed gives the same noise in every run of the test, so the tolerances below cannot
    // fail by chance.
    std::mt19937_64 random(3);
    testing::FixtureDocument document;
    document.version = "1.3";
    document.targets = {{"A", "", ""}};
    const double factors[] = {1.0, 3.0};
    for (int p = 0; p < 2; ++p) {
        testing::FixtureRun plate{"E", "plate " + std::to_string(p + 1), {}};
        for (int k = 0; k < 48; ++k) {
            PlantedCurve truth;
            truth.efficiency = 1.88;
            truth.noise = 0.001;
            // The three samples form a dilution series in steps of 3, with 16 reactions each per
            // run: 1e-3, 3.3e-4 and 1.1e-4 in the first run and three times as much in the second.
            truth.n0 = 1e-3 * std::pow(3.0, -(k % 3)) * factors[p];
            plate.reactions.push_back({std::to_string(k + 1),
                                       "S" + std::to_string(k % 3),
                                       {{"A", "", "", generate_curve(truth, random)}}});
        }
        document.runs.push_back(plate);
    }
    document.samples = {{"S0", ""}, {"S1", ""}, {"S2", ""}};
    const std::string file = write_rdml("planted.rdml", testing::rdml_text(document));
    // "auto" comes first and writes the c.csv that is read again further down, after the loop.
    for (const char* curves : {"auto", "never"}) {
        SCOPED_TRACE(curves);
        const RunResult r = run_cli_correct(file, {"--curves", curves});
        if (std::string(curves) == "never") {
            // Without the analysis no reaction has a Cq: every N0 is missing, so no
            // session holds a valid case and nothing is corrected.
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_NE(r.err.find("No session holds a valid case"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err;
        const json rep = report();
        ASSERT_EQ(rep["sessions"].size(), 2u);
        // The factors are relative to the geometric mean of the two runs, near 1/3^0.5 and 3^0.5,
        // so their quotient is what can be compared with the planted 3.
        const double ratio =
            rep["sessions"][1]["factor"].get<double>() / rep["sessions"][0]["factor"].get<double>();
        EXPECT_NEAR(ratio, 3.0, 0.15);
        // One target in two runs counts as two, because each target is analysed within its run: 2
        // times 48 reactions.
        EXPECT_NE(r.err.find("Amplification curves analysed for 2 targets in runs (96 reactions)"),
                  std::string::npos)
            << r.err;
    }

    // The RDML output carries what the analysis used: each reaction's threshold as
    // quantFluor, its background as bgFluor, and a cq at that threshold that gives the
    // corrected N0 of the table back. The file of two runs needs no --session.
    const RunResult r = run({"correct", file, "--condition", "sample", "--output",
                             path("planted_out.rdml"), "--rdml-version", "1.2"});
    ASSERT_EQ(r.code, 0) << r.err;
    // This table is from the "auto" pass above; the RDML run wrote none. Both runs used the sample
    // as the condition, so their corrected N0 can be compared row by row.
    const std::vector<CsvRow> corrected = table("c.csv");
    const auto thresholds = column(corrected, "Nq threshold");
    const auto n0 = column(corrected, "r_N0");
    const auto efficiency = column(corrected, "Overall_Eff");
    pugi::xml_document written;
    const auto entries = zip_entries(path("planted_out.rdml"));
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(written.load_string(entries.begin()->second.c_str()));
    const pugi::xml_node run_node = written.child("rdml").child("experiment").child("run");
    size_t i = 0;
    int kept = 0;
    // Reactions and table rows are matched by position alone, so the output must keep the order of
    // the table. The check inside the loop stops the test before an index runs past the last row.
    for (const pugi::xml_node react : run_node.children("react")) {
        ASSERT_LT(i, thresholds.size());
        const pugi::xml_node data = react.child("data");
        EXPECT_NEAR(data.child("quantFluor").text().as_double() / number(thresholds[i]), 1.0, 1e-6);
        EXPECT_NEAR(data.child("bgFluor").text().as_double(), 2000.0, 40.0) << i;
        // Reactions marked as excluded are left out of the comparison of N0, but their threshold
        // and background are still checked.
        if (!data.child("excl")) {
            const double e = number(efficiency[i]);
            // Computes N0 back from what the file says, as a reader of it would: threshold divided
            // by efficiency to the power cq.
            const double back = data.child("quantFluor").text().as_double() /
                                std::pow(e, data.child("cq").text().as_double());
            EXPECT_NEAR(back / number(n0[i]), 1.0, 1e-5) << i;
            ++kept;
        }
        ++i;
    }
    // All 96 reactions of both input runs must stand in the one output run that was walked.
    EXPECT_EQ(i, thresholds.size());
    // At least 91 reactions must have gone through the comparison, so that a file with most
    // reactions excluded cannot pass.
    EXPECT_GT(kept, 90);
}

// What the inputs say of their targets, samples, dye and experiment reaches the RDML
// output: a type where every input agrees, the dye without --chemistry, and the one
// experiment of both files once.
TEST_F(RdmlInputTest, TheRdmlOutputKeepsTheInputsTypesDyeAndExperiment) {
    // The two files differ in the type of target A and in the Cq of S1; HK is "ref" in both, and
    // the control NTC has the same Cq in both.
    const auto plate = [](const char* a_type, const char* s1_cq) {
        testing::FixtureDocument document;
        document.samples = {{"S1", "unkn"}, {"NTC", "ntc"}};
        document.targets = {{"HK", "2", "0", "ref"}, {"A", "2", "0", a_type}};
        document.runs = {testing::FixtureRun{"Study",
                                             "P",
                                             {{"1", "S1", {{"HK", s1_cq, "1000", {}}}},
                                              {"2", "S1", {{"A", s1_cq, "1000", {}}}},
                                              {"3", "NTC", {{"HK", "35", "1000", {}}}}}}};
        return testing::rdml_text(document);
    };
    const std::string a = write_rdml("a.rdml", plate("ref", "20"));
    const std::string b = write_rdml("b.rdml", plate("toi", "21"));
    const RunResult r = run({"correct", a, b, "--condition", "sample", "--condition", "ampliconID",
                             "--output", path("typed.rdml")});
    ASSERT_EQ(r.code, 0) << r.err;
    pugi::xml_document written;
    const auto entries = zip_entries(path("typed.rdml"));
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(written.load_string(entries.begin()->second.c_str()));
    const pugi::xml_node rdml = written.child("rdml");
    EXPECT_STREQ(rdml.child("dye").attribute("id").value(), "SYBR");
    EXPECT_STREQ(rdml.child("experiment").attribute("id").value(), "Study");
    std::map<std::string, std::string> targets;
    for (const pugi::xml_node target : rdml.children("target")) {
        targets[target.attribute("id").value()] = target.child_value("type");
        // The command names no dye, so the reference in each target can only come from the inputs.
        EXPECT_STREQ(target.child("dyeId").attribute("id").value(), "SYBR");
    }
    // HK keeps "ref" because both files agree on it; A is "ref" in one file and "toi" in the other
    // and comes out as "toi".
    EXPECT_EQ(targets, (std::map<std::string, std::string>{{"HK", "ref"}, {"A", "toi"}}));
    // The samples are the tissues of "sample" and "sample type".
    std::map<std::string, std::string> samples;
    // The samples are looked up by the value of their first annotation, where the name from the
    // input stands, and not by the id that the output gives them.
    for (const pugi::xml_node sample : rdml.children("sample"))
        samples[sample.child("annotation").child_value("value")] = sample.child_value("type");
    EXPECT_EQ(samples, (std::map<std::string, std::string>{{"S1", "unkn"}, {"NTC", "ntc"}}));
}

// The report's methods paragraph tells how the curves were analysed only when they were,
// and --plots draws the curves of each analysed run and target.
TEST_F(RdmlInputTest, TheReportNamesTheCurveAnalysisOnlyWhenItRan) {
    // The seed is fixed for repeatable curves. Efficiency, threshold and Cq are left empty in the
    // document, so only the analysis can supply them.
    std::mt19937_64 random(5);
    testing::FixtureDocument document;
    document.version = "1.2";
    document.targets = {{"A", "", ""}};
    for (int p = 0; p < 2; ++p) {
        testing::FixtureRun plate{"E", "plate " + std::to_string(p + 1), {}};
        for (int k = 0; k < 12; ++k) {
            PlantedCurve truth;
            truth.noise = 0.001;
            // The second run starts from twice the quantity of the first. With 12 reactions in
            // each of 2 runs, this gives the 24 reactions named in the sentences below.
            truth.n0 = 1e-3 * std::pow(2.0, -(k % 3)) * (p + 1);
            plate.reactions.push_back({std::to_string(k + 1),
                                       "S" + std::to_string(k % 3),
                                       {{"A", "", "", generate_curve(truth, random)}}});
        }
        document.runs.push_back(plate);
    }
    document.samples = {{"S0", ""}, {"S1", ""}, {"S2", ""}};
    const std::string planted = write_rdml("planted.rdml", testing::rdml_text(document));
    // These two files state efficiency, threshold and Cq and hold no curves, so "auto" has nothing
    // to analyse and the report must not speak of it.
    const std::string a = write_rdml(
        "a.rdml", rdml_document(kLiver, {{"A", "2", "0.0625"}}, {{"S1", "A", "20.0", "1000"}}));
    const std::string b = write_rdml(
        "b.rdml", rdml_document(kLiver, {{"A", "2", "0.0625"}}, {{"S1", "A", "21.0", "1000"}}));
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        const char* curves;
        const char* condition;
        const char* sentence;  // the start of the sentence; null: none
    } cases[] = {
        {"analysed",
         {planted},
         "auto",
         "sample",
         "The amplification curves of 24 reactions (2 targets in runs) were analysed by the "
         "window-of-linearity method where the files lacked target efficiencies or thresholds"},
        {"always",
         {planted},
         "always",
         "sample",
         "The amplification curves of 24 reactions (2 targets in runs) were analysed by the "
         "window-of-linearity method, as asked for every target with curves"},
        {"values read", {a, b}, "auto", "tissue", nullptr},
        {"never", {planted}, "never", "sample", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder and page, so a picture left by an earlier case cannot
        // satisfy or spoil the check for files below.
        const std::string pictures = path(std::string("pictures ") + c.name);
        const std::string page = path(std::string(c.name) + ".html");
        std::vector<std::string> args = {"correct"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        args.insert(args.end(), {"--session", "Run", "--condition", c.condition, "--curves",
                                 c.curves, "--report-html", page, "--plots", pictures});
        const RunResult r = run(args);
        // Without the analysis the planted file has no Cq at all and nothing is corrected,
        // but the report is still written.
        EXPECT_EQ(r.code, std::string(c.curves) == "never" ? 1 : 0) << r.err;
        pugi::xml_document html;
        // The page is loaded with an XML parser, so it has to be well-formed XML and not just HTML
        // that a browser accepts.
        ASSERT_TRUE(html.load_file(page.c_str()));
        // child_value returns the first text of the paragraph, and an empty text if there is no
        // such paragraph. For the two cases that expect a sentence, a missing paragraph therefore
        // fails the next check.
        const std::string methods = html.select_node("//p[@id='methods']").node().child_value();
        EXPECT_EQ(methods.find("amplification curves") != std::string::npos, c.sentence != nullptr)
            << methods;
        if (c.sentence) {
            // The sentence must follow directly after the one that ends with the program's
            // version, so its place in the paragraph is checked too.
            EXPECT_NE(methods.find(std::string("Velmora ") + VELMORA_VERSION + ". " + c.sentence),
                      std::string::npos)
                << methods;
        }
        // One run is looked for as SVG and the other as PNG, which covers both formats and both
        // runs with two names. Without an analysis neither may exist.
        for (const char* file : {"curves_A_run_1.svg", "curves_A_run_2.png"}) {
            EXPECT_EQ(fs::exists(fs::path(pictures) / file), c.sentence != nullptr) << file;
        }
    }
}

// The input itself is good, so exit code 2 can only come from the option. An efficiency of exactly
// 1 is refused because such a reaction would not grow, and "2x" because the whole text must be a
// number.
TEST_F(RdmlInputTest, TheCurveAndEfficiencyOptionsRefuseOtherValues) {
    const std::string good = write_rdml(
        "good.rdml", rdml_document(kLiver, {{"A", "2", "0"}}, {{"S1", "A", "20.0", "1000"}}));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--curves", "sometimes"},
         "--curves must be 'auto', 'always' or 'never', not 'sometimes'"},
        {{"--efficiency", "1"}, "--efficiency must be a number above 1, not '1'"},
        {{"--efficiency", "2x"}, "--efficiency must be a number above 1, not '2x'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"table", good, "--output", path("t.csv")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace velmora
