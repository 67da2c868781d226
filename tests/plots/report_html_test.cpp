/*
 * Checks the report of a correction, as an HTML page and as a PDF, against results that can be
 * worked out by hand from a few plates. The page tests build a Correction from rows of plate,
 * sample and value, pass its source() and a ReportContext to report_html, and parse the returned
 * page into a Report that finds elements by id. Ids, column order and exact sentences are
 * therefore part of what is pinned. The PDF tests look at the print HTML and at the bytes of the
 * finished file.
 */
#include "plots/report_html.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <pugixml.hpp>

#include "correction_fixture.h"
#include "engine/number_text.h"
#include "plots/report_pdf.h"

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
    // Returns the first node with that id, or pugixml's null node if there is none. On a null node
    // child(), children() and child_value() give empty results instead of failing, so a missing
    // table reads as no rows and a missing text as "". Tests of absence rely on the null node
    // converting to false.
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
                // A missing title attribute reads as "", so the full form then falls back to the
                // visible text. child_value() gives only the first text directly inside the cell,
                // not text held in nested elements.
                cells.emplace_back(full && *title != 0 ? title : cell.child_value());
            }
            out.push_back(cells);
        }
        return out;
    }
    std::string text(const char* id) const { return by_id(id).child_value(); }
};

// The origin a ratio cell is marked with: the first word of its class.
std::string origin_of(pugi::xml_node cell) {
    const std::string cls = cell.attribute("class").value();
    return cls.substr(0, cls.find(' '));
}

// Two plates sharing three samples, plate 2 reading twice plate 1: tied by more conditions
// than a weak tie holds.
std::vector<std::vector<std::string>> well_tied() {
    // Each sample gives the same ratio: 20/10, 40/20 and 60/30 are all 2. Three shared samples lie
    // just above the 2 shared conditions up to which the design marks call a pair weakly tied.
    return {{"1", "a", "10"}, {"1", "b", "20"}, {"1", "c", "30"},
            {"2", "a", "20"}, {"2", "b", "40"}, {"2", "c", "60"}};
}

// The expected digest is the well-known SHA-256 test value of the three bytes "abc", so the file
// must be written without a line break. A file that cannot be read gives an empty string, and the
// report shows "not readable" for such an input.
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
    // Column 4 is the value column, as "N0<>7" in the definition table shows; other tests use 2
    // for the plate and 3 for the sample. The criterion comes after the calculation, which is not
    // repeated, so the factors and ratios below are those without it.
    correction.model.add_criterion(4, CriterionOp::not_equal, "7",
                                   CriterionOrigin::user);  // shown in the definition only
    ReportContext context;
    context.input_files = {input, dir.filePath("gone.csv").toStdString()};
    context.warnings = {{"VALUE ZERO IGNORED", "Please check your data"}};
    context.program_version = "2020.0";
    context.date = "2026-12-21 13:00";
    // The comma is only reported as a setting: numbers on the page are still expected with a
    // point, as in "0.3969" below.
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
    // Plate 2 reads 2 times plate 1, and plate 3 reads 8 times plate 1, thus 4 times plate 2. A
    // factor is the geometric mean of a session's ratios to all three sessions, itself included.
    // Plate 1: (1 * 1/2 * 1/8)^(1/3) = 2^(-4/3) = 0.3969. Plate 2: (2 * 1 * 1/4)^(1/3) = 2^(-1/3)
    // = 0.7937. Plate 3: (8 * 4 * 1)^(1/3) = 2^(5/3) = 3.175.
    const double expected[] = {std::pow(2.0, -4.0 / 3), std::pow(2.0, -1.0 / 3),
                               std::pow(2.0, 5.0 / 3)};
    const char* expected_shown[] = {"0.3969", "0.7937", "3.175"};
    for (size_t s = 0; s < 3; ++s) {
        // The checks below go by position: cell 0 is the session, 3 the factor, 4 and 5 its
        // bounds, and 6 the count of rounds without the session's shared sample. A new column in
        // between would shift them all.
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
    // Two rows come before those of the sessions, so row 2 belongs to session 1. Its title must
    // equal the full text of 2^(-4/3) exactly, while the visible cell rounds it to 4 digits.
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
        ++classes[origin_of(node.node())];
    // The 3 x 3 table has nine cells: 3 on the diagonal, 4 for the observed pairs 1-2 and 2-3 in
    // both directions, and 2 for the pair 1-3, whose ratio comes through plate 2 in the first
    // round.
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
    // Three sessions exceed a limit of 2, so one sentence with the table's size takes its place;
    // the picture of the ratios does not depend on this limit.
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
        failed += origin_of(node.node()) == "failed";
    // Two groups of two sessions leave 2 * 2 = 4 pairs without a ratio. Each pair fills one cell
    // per direction, which makes 8.
    EXPECT_EQ(failed, 8);
    EXPECT_EQ(report.html.find("product of the factors"), std::string::npos);
}

TEST(ReportHtml, VerdictSaysHowTheRunEnded) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::pair<std::string, std::string>> warnings;
        std::string verdict;
        std::string verdict_class;
    };
    // The warned verdict has two sources. The bridged plates get it from the result itself,
    // through weak ties and missing interval bounds, with no warning passed in; the well tied
    // plates get it only from the warning in the context. A pair without any ratio turns the
    // verdict to failed, and the sentence then says that no factors were applied.
    const Case cases[] = {
        {"two plates sharing three samples", well_tied(), {}, "Corrected.", "verdict corrected"},
        {"every plate hangs on one or two samples",
         testing::bridged_plates(),
         {},
         "Corrected with warnings: 3 sessions are weakly tied and 2 factors have no interval "
         "bounds.",
         "verdict warned"},
        {"a warning met",
         well_tied(),
         {{"VALUE ZERO IGNORED", "Please check your data"}},
         "Corrected with warnings: 1 warning.",
         "verdict warned"},
        {"two groups that share nothing",
         testing::split_plates(),
         {},
         "Failed: the sessions fall into 2 groups that share no condition, so 4 pairs of "
         "sessions have no ratio, even through other sessions. No factors were applied.",
         "verdict failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Correction correction(c.rows);
        ReportContext context;
        context.warnings = c.warnings;
        const Report report(report_html(correction.source(), context));
        EXPECT_EQ(report.text("verdict"), c.verdict);
        EXPECT_EQ(std::string(report.by_id("verdict").attribute("class").value()), c.verdict_class);
        // The summary comes before any other table.
        EXPECT_LT(report.html.find("id=\"summary\""), report.html.find("id=\"inputs\""));
    }
}

TEST(ReportHtml, SummaryCountsSessionsCasesAndConditions) {
    // Plate 3's second case is left out by the selection, plate 2's zero by its value.
    Correction correction({{"1", "a", "10"},
                           {"1", "b", "10"},
                           {"2", "a", "20"},
                           {"2", "b", "0"},
                           {"3", "a", "40"},
                           {"3", "c", "7"}});
    // Column 3 is the sample. The fixture has already calculated when it was built, so both the
    // outcome and the log sums must be made again, or they would still describe the rows before
    // the selection.
    correction.model.add_criterion(3, CriterionOp::not_equal, "c", CriterionOrigin::user);
    correction.outcome = correction.model.calculate();
    ASSERT_TRUE(correction.corrected());
    correction.sums = condition_log_sums(correction.model);
    const Report report(report_html(correction.source(), {}));
    // The cases used are 1a, 1b, 2a and 3a. They leave the conditions a and b, of which only a
    // occurs in more than one session. Its values 10, 20 and 40 have the geometric mean 20, so the
    // factors are 0.5, 1 and 2.
    const std::vector<std::vector<std::string>> expected = {
        {"sessions", "3"},
        {"cases used", "4 of 6"},
        {"cases left out", "2 (1 by the selection criteria)"},
        {"conditions", "2, 1 shared by two sessions or more"},
        {"connected groups", "1"},
        {"factors", "0.5 to 2"},
        {"warnings", "none"}};
    EXPECT_EQ(report.rows("summary"), expected);
}

TEST(ReportHtml, MethodsTellWhatTheRunDid) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::string curve_analysis;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // In the chain of five plates, 4 of the 10 pairs are observed. Three pairs lie two steps apart
    // and two pairs three steps, together the 5 of the first round; plates 1 and 5, four steps
    // apart, are left for the second. The texts are searched as fragments, so singular and plural
    // forms count, as in "1 pair" and "4 pairs".
    const Case cases[] = {
        {"observed ratios only",
         testing::two_plates(),
         "",
         {"Velmora 2020.0.",
          "(0 input files, 4 cases) fell into 2 sessions by the column "
          "\"plate\"",
          "the column \"N0\" were taken as quantities on a linear scale",
          "A condition was defined by \"sample\"; 1 condition was measured, 1 of them",
          "No selection criteria were set; 4 cases with a value above 0 were used and none "
          "left out.",
          "(1 pair of sessions observed)", "so no ratio was substituted",
          "geometric mean of its ratios to all sessions",
          "central 95 % of a bootstrap of 200 rounds, each drawing the 1 shared conditions"},
         {"curves", "first round"}},
        {"a chain that needs both rounds, with a curve analysis",
         testing::chained_plates(),
         "the amplification curves were analysed by a fit of the exponential phase",
         {"Velmora 2020.0. The amplification curves were analysed by a fit of the exponential "
          "phase. The data",
          "(4 pairs of sessions observed)",
          // Plates 2 and 3 apart come through routes over observed ratios; plates 1 and 5
          // only through those of round 1.
          "5 in a first round from the ratios observed, 1 in a second round from those of the "
          "first."},
         {"no ratio was substituted"}},
        {"a failed substitution",
         testing::split_plates(),
         "",
         {"4 pairs stayed without a ratio, so no factors could be calculated and the data "
          "were left uncorrected."},
         {"geometric mean of its ratios", "bootstrap", "were divided by"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Correction correction(c.rows);
        ReportContext context;
        context.program_version = "2020.0";
        // An empty text must leave no mention of curves. A given one starts with a small letter
        // and has to appear as a sentence of its own, with a capital and a full stop.
        context.curve_analysis = c.curve_analysis;
        const Report report(report_html(correction.source(), context));
        const std::string methods = report.text("methods");
        for (const auto& text : c.present) EXPECT_NE(methods.find(text), std::string::npos) << text;
        for (const auto& text : c.absent) EXPECT_EQ(methods.find(text), std::string::npos) << text;
    }
}

TEST(ReportHtml, SelectionAndLeftOutCasesInTheMethods) {
    Correction correction(testing::bridged_plates());
    correction.model.add_criterion(2, CriterionOp::not_equal, "9", CriterionOrigin::user);
    correction.model.missing_code = "-1";
    const Report report(report_html(correction.source(), {}));
    EXPECT_NE(report.text("methods").find("Cases were selected by the criteria plate<>9"),
              std::string::npos);
}

TEST(ReportHtml, DesignListsWeakAndUnconnectedSessions) {
    const Report split(report_html(Correction(testing::split_plates()).source(), {}));
    const auto marks = split.by_id("design-marks");
    std::vector<std::string> items;
    for (pugi::xml_node li : marks.children("li")) {
        std::string item;
        // A list item mixes plain text with elements. A text node holds its text in value(), an
        // element in its first text child; joining them in document order restores the sentence as
        // a reader sees it.
        for (pugi::xml_node part : li.children())
            item += part.type() == pugi::node_pcdata ? part.value() : part.child_value();
        items.push_back(item);
    }
    // Both groups hold two sessions, yet only 3 and 4 are listed as not connected: on this tie in
    // size the group of 1 and 2 counts as the largest.
    const std::vector<std::string> expected = {
        "weakly tied (2 shared conditions or fewer): 1 and 2",
        "not connected to the largest group: 3 and 4"};
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(split.by_id("picture-design").child("svg"));
}

TEST(ReportPdf, PagesOnTheChosenPaperWithTheChecksumsInTheAppendix) {
    QTemporaryDir dir;
    const std::string input = dir.filePath("plates.csv").toStdString();
    std::ofstream(input) << "abc";
    Correction correction(testing::bridged_plates());
    ReportContext context;
    context.input_files = {input};
    // The appendix names the file with its checksum; the text says where it is.
    const std::string appendix = report_inputs_html(context);
    EXPECT_NE(appendix.find("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
              std::string::npos);
    const std::string text = report_print_html(correction.source(), context);
    EXPECT_EQ(text.find("ba7816bf"), std::string::npos);
    EXPECT_EQ(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("are in the appendix"), std::string::npos);

    for (auto [paper, box] : {std::pair{Paper::a4, "595.000000 842.000000"},
                              std::pair{Paper::letter, "612.000000 792.000000"}}) {
        // The chosen paper must arrive in the file as its MediaBox, in points of 1/72 inch. In the
        // page count below, the line break after "/Type /Page" keeps the "/Type /Pages" nodes of
        // the page tree from being counted.
        const QByteArray pdf = report_pdf(correction.source(), context, {}, paper);
        ASSERT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_TRUE(pdf.contains(QByteArray("/MediaBox [0 0 ") + box)) << box;
        // Text, then the four pictures of a corrected run without Cq, then the appendix.
        EXPECT_GE(pdf.count("/Type /Page\n"), 1 + 4 + 1);
    }
}

TEST(ReportPdf, PrintedRatioTableComesInBlocksOfColumns) {
    // Twelve plates of one sample: the ratio table's columns fit no page in one block.
    std::vector<std::vector<std::string>> rows;
    for (int p = 1; p <= 12; ++p) {
        // The zero in front keeps the names in the same order whether they are compared as text or
        // by number. With ten columns to a block, twelve sessions give p01 to p10 and p11 to p12.
        const std::string plate = (p < 10 ? "p0" : "p") + std::to_string(p);
        rows.push_back({plate, "a", std::to_string(p)});
    }
    Correction correction(rows);
    const std::string text = report_print_html(correction.source(), {});
    EXPECT_NE(text.find("Column sessions p01 to p10"), std::string::npos);
    EXPECT_NE(text.find("Column sessions p11 to p12"), std::string::npos);
}

}  // namespace
}  // namespace velmora::plots
