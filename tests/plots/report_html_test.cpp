#include "plots/report_html.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <pugixml.hpp>

#include "correction_fixture.h"
#include "engine/number_text.h"

namespace velmora::plots {
namespace {

using testing::Correction;

// The report read back as XML.
struct Report {
    std::string html;
    pugi::xml_document doc;

    explicit Report(std::string text) : html(std::move(text)) {
        const auto parsed = doc.load_string(html.c_str());
        EXPECT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;
    }
    pugi::xml_node by_id(const char* id) const {
        return doc.find_node(
            [&](pugi::xml_node n) { return std::string(n.attribute("id").value()) == id; });
    }
    // The cell texts of a table's body rows, or their full numbers (the title, else the
    // text).
    std::vector<std::vector<std::string>> rows(const char* id, bool full = false) const {
        std::vector<std::vector<std::string>> out;
        for (pugi::xml_node tr : by_id(id).child("tbody").children("tr")) {
            std::vector<std::string> cells;
            for (pugi::xml_node cell : tr.children()) {
                const char* title = cell.attribute("title").value();
                cells.emplace_back(full && *title != 0 ? title : cell.child_value());
            }
            out.push_back(cells);
        }
        return out;
    }
    std::string text(const char* id) const { return by_id(id).child_value(); }
};

TEST(FileSha256, KnownDigestAndUnreadableFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("abc.txt").toStdString();
    std::ofstream(path) << "abc";
    EXPECT_EQ(file_sha256(path),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(file_sha256(dir.filePath("missing").toStdString()), "");
}

TEST(ReportHtml, HoldsInputsDefinitionWarningsAndTables) {
    QTemporaryDir dir;
    const std::string input = dir.filePath("plates.csv").toStdString();
    std::ofstream(input) << "abc";
    Correction correction(testing::bridged_plates());
    ASSERT_TRUE(correction.corrected());
    correction.model.add_criterion(4, CriterionOp::not_equal, "7",
                                   CriterionOrigin::user);  // shown in the definition only
    ReportContext context;
    context.input_files = {input, dir.filePath("gone.csv").toStdString()};
    context.warnings = {{"VALUE ZERO IGNORED", "Please check your data"}};
    context.program_version = "2020.0";
    context.date = "2026-12-21 13:00";
    context.decimal_separator = ',';
    context.seed = 42;
    const Report report(report_html(correction.source(), context));

    EXPECT_EQ(std::string(report.by_id("program").child_value()),
              "Velmora 2020.0, written 2026-12-21 13:00");
    const auto inputs = report.rows("inputs");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0],
              (std::vector<std::string>{
                  input, "3", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}));
    EXPECT_EQ(inputs[1][2], "not readable");

    const auto definition = report.rows("definition");
    const std::vector<std::vector<std::string>> expected_definition = {
        {"session", "plate"},
        {"conditions", "sample"},
        {"value", "N0"},
        {"selection criteria", "N0<>7"},
        {"applied to", "ALL valid cases"},
        {"missing values", "-999"},
        {"decimal separator", ","}};
    EXPECT_EQ(definition, expected_definition);
    EXPECT_NE(report.html.find("VALUE ZERO IGNORED"), std::string::npos);

    // Factors with their intervals around them.
    // The page shows 4 significant digits, the title every digit.
    const auto factors = report.rows("factors", true);
    const auto shown = report.rows("factors");
    ASSERT_EQ(factors.size(), 3u);
    const double expected[] = {std::pow(2.0, -4.0 / 3), std::pow(2.0, -1.0 / 3),
                               std::pow(2.0, 5.0 / 3)};
    const char* expected_shown[] = {"0.3969", "0.7937", "3.175"};
    for (size_t s = 0; s < 3; ++s) {
        ASSERT_EQ(factors[s].size(), 7u);
        EXPECT_EQ(factors[s][0], std::to_string(s + 1));
        EXPECT_NEAR(text_to_float(factors[s][3]), expected[s], 1e-15);
        EXPECT_EQ(shown[s][3], expected_shown[s]);
    }
    // Plates 1 and 3 hang on one shared sample each: no bounds, and rounds without their
    // sample counted. Plate 2 is always connected, and its ratios rest on one sample each,
    // so no round moves its factor.
    for (size_t s : {0u, 2u}) {
        EXPECT_EQ(factors[s][4], "no bounds");
        EXPECT_NE(factors[s][6], "0");
    }
    EXPECT_EQ(factors[1][4], factors[1][3]);
    EXPECT_EQ(factors[1][5], factors[1][3]);
    EXPECT_EQ(factors[1][6], "0");
    EXPECT_EQ(factors[1][1], "2");
    EXPECT_EQ(factors[1][2], "2");

    const auto history = report.rows("history");
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[0][0], "correction");
    EXPECT_EQ(history[1][0], "1");
    EXPECT_EQ(history[1][5], "r_N0");
    // The factor table without the empty pair of columns kept for the next correction.
    const auto factor_table = report.rows("factor-table", true);
    for (const auto& row : factor_table) EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(factor_table[2][1], float_to_text(expected[0]));
    EXPECT_EQ(report.rows("factor-table")[2][1], "0.3969");

    // The ratio table: a header row, then one row per session with its marks, laid out
    // as the JSON's ratios[x][y]: row session x over column session y.
    const auto ratios = report.rows("ratios", true);
    ASSERT_EQ(ratios.size(), 3u);
    // Row session 3, column session 1: the ratio of 3 to 1, from the route through 2.
    EXPECT_NEAR(text_to_float(ratios[2][1]), 8, 1e-12);
    EXPECT_NEAR(text_to_float(ratios[0][3]), 0.125, 1e-12);
    EXPECT_NEAR(text_to_float(ratios[1][1]), 2, 1e-12);
    std::map<std::string, int> classes;
    for (const auto& node : report.by_id("ratios").select_nodes(".//td"))
        ++classes[node.node().attribute("class").value()];
    EXPECT_EQ(classes["diagonal"], 3);
    EXPECT_EQ(classes["observed"], 4);
    EXPECT_EQ(classes["round1"], 2);

    // Pictures inline, nothing fetched or run.
    for (const char* id :
         {"picture-factors", "picture-before_after", "picture-ratios", "picture-design"})
        EXPECT_TRUE(report.by_id(id).child("svg")) << id;
    EXPECT_FALSE(report.by_id("picture-cq"));
    EXPECT_EQ(report.html.find("<script"), std::string::npos);
    EXPECT_EQ(report.html.find("src=\"http"), std::string::npos);
    EXPECT_EQ(report.html.find("href=\"http"), std::string::npos);
}

TEST(ReportHtml, LargeRatioTablesAreLeftToThePicture) {
    Correction correction(testing::bridged_plates());
    ReportContext context;
    context.ratio_table_limit = 2;
    const Report report(report_html(correction.source(), context));
    EXPECT_FALSE(report.by_id("ratios"));
    EXPECT_NE(report.html.find("The table of 3 x 3 ratios is left out"), std::string::npos);
    EXPECT_TRUE(report.by_id("picture-ratios").child("svg"));
}

TEST(ReportHtml, FailedCalculationShowsNoFactorsButTheFailedRatios) {
    Correction correction(testing::split_plates());
    ASSERT_FALSE(correction.corrected());
    const Report report(report_html(correction.source(), {}));
    for (const auto& row : report.rows("factors")) EXPECT_EQ(row[3], "failed");
    int failed = 0;
    for (const auto& node : report.by_id("ratios").select_nodes(".//td"))
        failed += std::string(node.node().attribute("class").value()) == "failed";
    EXPECT_EQ(failed, 8);
    EXPECT_EQ(report.html.find("product of the factors"), std::string::npos);
}

}  // namespace
}  // namespace velmora::plots
