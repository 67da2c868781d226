/*
 * Runs the command line's "correct" command with an .rdml output and checks the archive it writes,
 * both for RDML inputs and for CSV tables. The fixture supplies the input plates, and its
 * written() unpacks an output, validates it with xmllint and hands back the XML, which the tests
 * then parse with pugixml and query node by node. Two tests also compare that XML with the JSON
 * report of the same run. The refusal test looks instead at exit code, error text and the files
 * left behind, and the last one at the help text. The example plates and schemas are found through
 * VELMORA_SOURCE_DIR, and xmllint has to be runnable.
 */
#include <cstdlib>
#include <pugixml.hpp>

#include "cli_fixture.h"

namespace velmora {
namespace {

using namespace cli_testing;

// Two plates of corrected Excel-style data: amplicon A on both, B on the second, the
// tissue in "organ"; one reaction without N0.
constexpr const char* kPlate1 =
    "Amplicon,mean_PCR_eff,indiv_PCR_eff,N0,organ,plate\n"
    "A,1.90,1.88,0.001,liver,1\n"
    "A,1.90,1.92,0.002,heart,1\n"
    "A,1.90,1.90,0.003,liver,1\n";
// Row order matters here: the -999 reaction is the last row of the last plate, and the workbook
// test looks for the excluded reaction in the last child of the run.
constexpr const char* kPlate2 =
    "Amplicon,mean_PCR_eff,indiv_PCR_eff,N0,organ,plate\n"
    "A,1.94,1.93,0.0005,liver,2\n"
    "A,1.94,1.95,0.001,heart,2\n"
    "B,1.80,1.80,0.01,heart,2\n"
    "B,1.80,1.80,-999,liver,2\n";

class RdmlOutputCliTest : public CliTest {
  protected:
    // Writes both CSV files anew on each call and returns their paths, plate 1 first.
    std::vector<std::string> plates() const {
        return {write("p1.csv", kPlate1), write("p2.csv", kPlate2)};
    }

    std::vector<std::string> example_plates() const {
        const char* source = std::getenv("VELMORA_SOURCE_DIR");
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        // The test is marked failed but goes on, so the path below falls back to "." instead of
        // being built from a null pointer.
        EXPECT_NE(source, nullptr);
        std::vector<std::string> files;
        for (const char* name : {"plate1.rdml", "plate2.rdml", "plate3.rdml"})
            files.push_back(
                (fs::path(source ? source : ".") / "examples" / "rdml" / name).string());
        return files;
    }

    // The document of a written RDML file; checks that it validates against the
    // published schema of its version.
    std::string written(const std::string& file, const std::string& version) const {
        // The archive must hold exactly one entry, whose name is not checked. With any other count
        // the empty string is returned, which pugixml refuses to load, so the caller's ASSERT_TRUE
        // on load_string stops the test there.
        const auto entries = zip_entries(file);
        EXPECT_EQ(entries.size(), 1u);
        if (entries.size() != 1) return {};
        const std::string xml = write("written.xml", entries.begin()->second);
        const char* source = std::getenv("VELMORA_SOURCE_DIR");
        EXPECT_NE(source, nullptr);
        // Any version other than "1.1" selects the 1.2 schema, so a new version needs its own
        // branch here.
        const std::string schema = (fs::path(source ? source : ".") / "tests" / "rdml" / "schema" /
                                    (version == "1.1" ? "RDML_v1_1_REC.xsd" : "RDML_v1_2_REC.xsd"))
                                       .string();
        // xmllint exits with 0 only if the document is valid; its error output becomes the failure
        // message. The XML is returned even when validation fails, so the caller's own checks
        // still run.
        const RunResult lint = run_program({"xmllint", "--noout", "--schema", schema, xml});
        EXPECT_EQ(lint.code, 0) << lint.err;
        return entries.begin()->second;
    }
};

TEST_F(RdmlOutputCliTest, ExamplePlatesBecomeOneValidRdmlFileOfEitherVersion) {
    for (const std::string version : {"1.2", "1.1"}) {
        std::vector<std::string> args{"correct"};
        for (const std::string& plate : example_plates()) args.push_back(plate);
        args.insert(args.end(), {"--condition", "tissueID", "--output", path("out.rdml"),
                                 "--rdml-version", version, "--report", path("report.json")});
        const RunResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(written(path("out.rdml"), version).c_str()));
        const pugi::xml_node rdml = document.child("rdml");
        // The version must also stand in the document itself, not just fit the schema it was
        // validated against.
        EXPECT_STREQ(rdml.attribute("version").value(), version.c_str());
        // Without --chemistry the plates' own dye, and their one experiment once.
        EXPECT_STREQ(rdml.child("dye").attribute("id").value(), "DNA binding Dye");
        EXPECT_STREQ(rdml.child("experiment").attribute("id").value(), "Example experiment");
        const json rep = report();
        const auto react_nodes = rdml.child("experiment").child("run").children("react");
        const auto reacts =
            static_cast<size_t>(std::distance(react_nodes.begin(), react_nodes.end()));
        // The row count is compared as text, so a missing "rows" element, which reads as an empty
        // string, fails too.
        EXPECT_EQ(std::to_string(reacts),
                  rdml.child("experiment").child("run").child("pcrFormat").child_value("rows"));
        // Without this, a run with no reactions and a row count of 0 would pass the comparison
        // above.
        EXPECT_GT(reacts, 0u);
        ASSERT_TRUE(rep.contains("tissues"));
        // Each tissue in the report has to match one sample element, so the two counts must agree.
        EXPECT_EQ(rep["tissues"].size(),
                  static_cast<size_t>(std::distance(rdml.children("sample").begin(),
                                                    rdml.children("sample").end())));
        // Both passes write to the same path; removing the file lets the 1.1 pass start without
        // the 1.2 archive in place.
        fs::remove(path("out.rdml"));
    }
}

TEST_F(RdmlOutputCliTest, WorkbookDataGetEfficienciesAndTissuesBeforeTheyAreWritten) {
    std::vector<std::string> args{"correct"};
    for (const std::string& plate : plates()) args.push_back(plate);
    args.insert(args.end(),
                {"--session", "plate", "--value", "N0", "--condition", "Amplicon", "--condition",
                 "organ", "--output", path("out.rdml"), "--experiment", "Liver study",
                 "--chemistry", "Hydrolysis Probe", "--report", path("report.json")});
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    pugi::xml_document document;
    // No --rdml-version is given above, so this also pins 1.2 as the default.
    ASSERT_TRUE(document.load_string(written(path("out.rdml"), "1.2").c_str()));
    const pugi::xml_node rdml = document.child("rdml");
    EXPECT_STREQ(rdml.child("experiment").attribute("id").value(), "Liver study");
    // The tissues are the condition other than "Amplicon".
    const pugi::xml_node sample = rdml.child("sample");
    EXPECT_STREQ(sample.child("annotation").child_value("property"), "organ");
    EXPECT_STREQ(sample.child("annotation").child_value("value"), "liver");
    const pugi::xml_node target = rdml.child("target");
    EXPECT_STREQ(target.attribute("id").value(), "A");
    // The mean over the five A reactions of both plates: (3 * 1.90 + 2 * 1.94) / 5 = 9.58 / 5 =
    // 1.916. Averaging the two plate values instead would give 1.92, which the tolerance rejects.
    EXPECT_NEAR(target.child("amplificationEfficiency").text().as_double(), 1.916, 1e-6);
    EXPECT_STREQ(target.child("dyeId").attribute("id").value(), "Hydrolysis Probe");
    const json rep = report();
    ASSERT_EQ(rep["tissues"].size(), 2u);
    // Two plain strings in braces make a JSON array, not an object, so the expected entry is ["1",
    // "liver"], with the number as text.
    EXPECT_EQ(rep["tissues"][0], (json{"1", "liver"}));
    // The reaction without N0 is excluded.
    const auto last = rdml.child("experiment").child("run").last_child();
    EXPECT_STREQ(last.child("data").child_value("excl"), "excluded");
}

TEST_F(RdmlOutputCliTest, ColumnsAndTissuesCanBeNamed) {
    std::string renamed = kPlate1;
    // Replaces only the text before the first newline, so the data rows stay as they are and none
    // of the three renamed columns can be found by its usual heading.
    renamed.replace(0, renamed.find('\n'), "gene,E,Eind,N0,organ,plate");
    std::string renamed2 = kPlate2;
    renamed2.replace(0, renamed2.find('\n'), "gene,E,Eind,N0,organ,plate");
    // "n0" differs in case from the heading "N0", and the run must accept it all the same. "R_N0"
    // is not a heading of either input.
    const RunResult r = run({"correct",
                             write("p1.csv", renamed),
                             write("p2.csv", renamed2),
                             "--session",
                             "plate",
                             "--value",
                             "N0",
                             "--output",
                             path("out.rdml"),
                             "--experiment",
                             "E",
                             "--rdml-version",
                             "1.1",
                             "--amplicon",
                             "gene",
                             "--mean-eff",
                             "E",
                             "--indiv-eff",
                             "Eind",
                             "--n0",
                             "n0",
                             "--n0-corrected",
                             "R_N0",
                             "--tissue",
                             "organ",
                             "--tissue",
                             "plate"});
    ASSERT_EQ(r.code, 0) << r.err;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(written(path("out.rdml"), "1.1").c_str()));
    // The values of the two --tissue columns are joined with an underscore in the order of the
    // options: organ "liver" and plate "1" give "liver_1".
    EXPECT_STREQ(document.child("rdml").child("sample").attribute("id").value(), "liver_1");
}

TEST_F(RdmlOutputCliTest, RefusesWhatCannotBecomeAnRdmlFile) {
    const std::vector<std::string> csv = plates();
    const std::vector<std::string> rdml = example_plates();
    // Plain text under an .rdml name, for the last case, which must refuse to overwrite it.
    write("notes.rdml", "my notes");
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<std::string> extra;
        int code;
        const char* message;
    };
    // Options that only the cases using the two standard CSV plates receive. The RDML cases run
    // without them, and the case with its own CSV file lists what it needs in its extra options.
    const std::vector<std::string> define = {"--session", "plate",       "--value",
                                             "N0",        "--condition", "organ"};
    const Case cases[] = {
        {"no experiment for workbook data",
         csv,
         {"--output", path("o.rdml")},
         2,
         "needs --experiment NAME"},
        {"version",
         rdml,
         {"--output", path("o.rdml"), "--rdml-version", "1.3"},
         2,
         "--rdml-version must be '1.2' or '1.1'"},
        {"rdml option without rdml output",
         rdml,
         {"--chemistry", "LUX primer"},
         2,
         "--chemistry applies to an --output FILE.rdml only"},
        {"columns of RDML inputs",
         rdml,
         {"--output", path("o.rdml"), "--tissue", "subject"},
         2,
         "--tissue applies to workbook and CSV inputs only"},
        {"unknown tissue column",
         csv,
         {"--output", path("o.rdml"), "--experiment", "E", "--tissue", "colour"},
         2,
         "unknown tissue column 'colour'"},
        {"unknown efficiency column",
         csv,
         {"--output", path("o.rdml"), "--experiment", "E", "--mean-eff", "Eff"},
         2,
         "--mean-eff 'Eff' is not a column of the data table"},
        {"no column of a role",
         {write("no_amplicon.csv",
                "gene,mean_PCR_eff,indiv_PCR_eff,N0,organ,plate\n"
                "A,1.9,1.9,0.001,liver,1\nA,1.9,1.9,0.002,liver,2\n")},
         {"--session", "plate", "--value", "N0", "--output", path("o.rdml"), "--experiment", "E"},
         2,
         "no Amplicon column: no column is headed \"Amplicon\"; name it with --amplicon COL"},
        {"existing file that is no archive",
         csv,
         {"--output", path("notes.rdml"), "--experiment", "E"},
         2,
         "exists and is not an RDML archive"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"correct"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        // Compares the paths by value, so a case gets the shared options exactly when its inputs
        // are those two plates.
        if (c.inputs == csv) args.insert(args.end(), define.begin(), define.end());
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        // A refusal must leave no output behind. The cases share this path and nothing clears it
        // between them, so a file left by one case makes the later ones fail as well; the first
        // name reported is the culprit.
        EXPECT_FALSE(fs::exists(path("o.rdml"))) << c.name;
    }
    // The refused file must keep its content, not merely still exist.
    EXPECT_EQ(read_all(path("notes.rdml")), "my notes");
}

TEST_F(RdmlOutputCliTest, HelpDescribesTheRdmlOutput) {
    const RunResult r = run({"--help"});
    ASSERT_EQ(r.code, 0);
    // The trailing space in "--n0 " matters: without it, the text would already be found inside
    // "--n0-corrected".
    for (const char* text :
         {"--output FILE.rdml", "--rdml-version", "--experiment", "--chemistry", "--tissue",
          "--amplicon", "--mean-eff", "--indiv-eff", "--n0 ", "--n0-corrected", "\"tissues\""}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace velmora
