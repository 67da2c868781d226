// The pictures, the HTML report and the factor intervals of velmora-cli.

#include <pugixml.hpp>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

// The bundled examples; the suite runs with VELMORA_SOURCE_DIR set by ctest.
fs::path examples() {
    // An unset variable is recorded as a failure, but EXPECT_NE lets the code run on, so the empty
    // string stands in: building an fs::path from a null pointer is undefined behaviour.
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    EXPECT_NE(source, nullptr);
    return fs::path(source != nullptr ? source : "") / "examples";
}

// The paths run from plate1 to plate3, and callers pass them to the program in that order; the
// checksum check below pairs input row i with plates[i].
std::vector<std::string> example_plates(const char* folder, const char* extension) {
    std::vector<std::string> plates;
    for (int p = 1; p <= 3; ++p)
        plates.push_back(
            (examples() / folder / ("plate" + std::to_string(p) + extension)).string());
    return plates;
}

TEST_F(CliTest, ExamplesGivePicturesAReportAndIntervals) {
    const auto plates = example_plates("data", ".csv");
    std::vector<std::string> args{"correct"};
    args.insert(args.end(), plates.begin(), plates.end());
    args.insert(args.end(),
                {"--session", "RunFC", "--value", "N0", "--condition", "sample", "--condition",
                 "target", "--report", path("report.json"), "--report-html", path("report.html"),
                 "--report-pdf", path("report.pdf"), "--plots", path("pictures")});
    // Three report formats and the picture folder are asked for in one run, so the checks below
    // read the results of the same calculation.
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;

    // Every factor lies inside its interval.
    const json rep = report();
    ASSERT_EQ(rep["sessions"].size(), 3u);
    for (const auto& session : rep["sessions"]) {
        // A session without a factor has null here, so the type is checked before the two bounds
        // are indexed.
        ASSERT_TRUE(session["interval"].is_array()) << session;
        const double factor = session["factor"].get<double>();
        EXPECT_LE(session["interval"][0].get<double>(), factor);
        EXPECT_GE(session["interval"][1].get<double>(), factor);
        EXPECT_EQ(session["unconnected"], 0);
    }

    EXPECT_EQ(read_all(path("report.pdf")).substr(0, 5), "%PDF-");
    for (const char* stem : {"factors", "before_after", "ratios", "design"}) {
        EXPECT_NE(read_all(path("pictures/") + stem + ".svg").find("<svg"), std::string::npos)
            << stem;
        // A PNG file opens with one non-ASCII byte followed by the letters PNG, hence the three
        // characters from position 1.
        EXPECT_EQ(read_all(path("pictures/") + stem + ".png").substr(1, 3), "PNG") << stem;
    }
    // These CSV inputs hold N0 values alone; the fifth picture comes with RDML inputs, as the next
    // test checks.
    EXPECT_FALSE(fs::exists(path("pictures/cq.svg")));

    // The report names every input with the checksum sha256sum gives.
    pugi::xml_document html;
    // Loading succeeds only if the page parses as XML, so the report has to stay well formed for
    // the XPath queries below.
    ASSERT_TRUE(html.load_file(path("report.html").c_str()));
    const auto inputs = html.select_nodes("//table[@id='inputs']/tbody/tr");
    ASSERT_EQ(inputs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // sha256sum prints 64 hexadecimal digits and then the file name, so the first 64
        // characters are the checksum. The path stands in the first cell of the row and the
        // checksum in the last.
        const RunResult sum = run_program({"sha256sum", plates[i]});
        ASSERT_EQ(sum.code, 0);
        const pugi::xml_node row = inputs[i].node();
        EXPECT_EQ(std::string(row.first_child().child_value()), plates[i]);
        EXPECT_EQ(std::string(row.last_child().child_value()), sum.out.substr(0, 64));
    }
    EXPECT_EQ(html.select_nodes("//table[@id='factors']/tbody/tr").size(), 3u);
    // Factors, before and after, ratios and the design.
    EXPECT_EQ(html.select_nodes("//div[@class='picture']").size(), 4u);
}

TEST_F(CliTest, RdmlInputsAlsoGiveTheCqPicture) {
    std::vector<std::string> args{"correct"};
    const auto plates = example_plates("rdml", ".rdml");
    args.insert(args.end(), plates.begin(), plates.end());
    // Neither --session nor --value is given: with RDML inputs the program has to find both by
    // itself.
    args.insert(args.end(), {"--condition", "tissueID", "--condition", "ampliconID", "--plots",
                             path("pictures")});
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(read_all(path("pictures/cq.svg")).find("CqCorr"), std::string::npos);
    EXPECT_TRUE(fs::exists(path("pictures/cq.png")));
}

TEST_F(CliTest, FailedSubstitutionStillWritesTheReportAndPictures) {
    // Plates 1 and 2 share only target A, plates 3 and 4 only target B. Nothing links the two
    // pairs, so no common set of factors exists.
    const std::string input = write("split.csv",
                                    "plate,target,N0\n"
                                    "1,A,10\n2,A,20\n3,B,10\n4,B,30\n");
    const RunResult r = run({"correct", input, "--session", "plate", "--value", "N0", "--condition",
                             "target", "--report", path("report.json"), "--report-html",
                             path("report.html"), "--plots", path("pictures")});
    EXPECT_EQ(r.code, 1);
    // The report is kept while its sessions are walked.
    const json rep = report();
    // With no factor there is nothing to put bounds around, so the interval is null instead of an
    // array.
    for (const auto& session : rep["sessions"]) EXPECT_TRUE(session["interval"].is_null());
    const std::string html = read_all(path("report.html"));
    EXPECT_NE(html.find("Failed: the sessions fall into 2 groups"), std::string::npos);
    EXPECT_NE(html.find("class=\"failed num\""), std::string::npos);
    EXPECT_TRUE(fs::exists(path("pictures/ratios.svg")));
}

TEST_F(CliTest, PicturesThatCannotBeWrittenAreAnInputError) {
    const std::string input = write("two.csv", "plate,N0\n1,10\n2,20\n");
    // A regular file stands where a folder is needed, so nothing can be created beneath it,
    // whatever rights the user running the suite has.
    const std::string blocker = write("blocker", "a file where the folder should be");
    const RunResult r =
        run({"correct", input, "--session", "plate", "--value", "N0", "--plots", blocker + "/sub"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(blocker), std::string::npos) << r.err;
    const RunResult html = run({"correct", input, "--session", "plate", "--value", "N0",
                                "--report-html", blocker + "/report.html"});
    EXPECT_EQ(html.code, 2);
}

TEST_F(CliTest, HelpDocumentsPicturesReportAndIntervals) {
    const RunResult r = run({"--help"});
    for (const char* word :
         {"--report-html", "--plots", "\"interval\"", "\"unconnected\"", "SHA-256"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace velmora::cli_testing
