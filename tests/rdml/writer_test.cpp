/*
 * Builds RDML 1.2 and 1.1 documents from one small corrected table and checks them in several
 * ways. The texts are compared with literal trees, validated by xmllint against the schemas, and
 * looked up element by element after being parsed again. The saving tests write real archives into
 * a scratch folder, and the last test takes a saved file back through the reader and the import to
 * recover the N0 values. Most tests start from the same tables, spoil or extend a few cells and
 * only then build the input, so the expected numbers trace back to those tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "rdml/rdml11_writer.h"
#include "rdml/rdml12_reader.h"
#include "rdml/rdml12_writer.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"
#include "zip_fixture.h"

namespace velmora {
namespace {

using testing::ScratchFolder;

// Fixed times, so that the expected documents can be literal text. The first goes into dateMade
// and runDate, the second into the documentation text.
const RdmlTimestamp kWhen = {"2020-01-31T14:05:09", "2020-01-31"};

// The first difference between two element trees, as "path: what", or "" when equal.
// Names, attributes in order, texts and child elements in order are compared.
std::string tree_difference(pugi::xml_node expected, pugi::xml_node actual,
                            const std::string& path) {
    // The path grows by one element name per level, so a difference deep down reads like
    // "/rdml/experiment/run/react: text ...". Siblings of one name are not told apart in it.
    const std::string here = path + "/" + expected.name();
    if (std::string(expected.name()) != actual.name())
        return here + ": element " + actual.name() + " instead";
    // Both attribute lists are walked in step, so the same attributes in another order count as a
    // difference. If the actual list ends first, its handle is empty and the message says "none".
    pugi::xml_attribute a = actual.first_attribute();
    for (pugi::xml_attribute e = expected.first_attribute(); e;
         e = e.next_attribute(), a = a.next_attribute()) {
        if (!a || std::string(e.name()) != a.name() || std::string(e.value()) != a.value()) {
            return here + ": attribute " + e.name() + "=\"" + e.value() + "\" expected, got " +
                   (a ? std::string(a.name()) + "=\"" + a.value() + "\"" : "none");
        }
    }
    // The loop ends with the expected attributes, so an attribute that is still left here is one
    // too many in the actual element.
    if (a) return here + ": extra attribute " + a.name();
    // pugixml drops text made up only of white space when it parses with its default options. The
    // line breaks and indentation in the expected literals therefore do not count against a
    // document written on one line.
    if (std::string(expected.text().get()) != actual.text().get()) {
        return here + ": text \"" + expected.text().get() + "\" expected, got \"" +
               actual.text().get() + "\"";
    }
    // The cursor over the actual children has to rest on an element, or be empty, before the loop
    // compares names. Text nodes in between are passed over, as they are on the expected side.
    pugi::xml_node c = actual.first_child();
    while (c && c.type() != pugi::node_element) c = c.next_sibling();
    for (pugi::xml_node e = expected.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        if (!c) return here + ": missing child " + e.name();
        // The search goes depth first and stops at the first mismatch, so one wrong element gives
        // one message and not a list of errors that follow from it.
        const std::string inner = tree_difference(e, c, here);
        if (!inner.empty()) return inner;
        // Moves at least one node on and then past non-elements, which keeps the cursor in step
        // with the next expected element.
        do c = c.next_sibling();
        while (c && c.type() != pugi::node_element);
    }
    if (c) return here + ": extra child " + c.name();
    return {};
}

std::string difference_to(const std::string& expected_xml, const std::string& actual_xml) {
    pugi::xml_document expected;
    pugi::xml_document actual;
    // A text that does not parse must give a message of its own, because an empty result means
    // "equal" to the callers.
    if (!expected.load_string(expected_xml.c_str())) return "expected tree is malformed";
    if (!actual.load_string(actual_xml.c_str())) return "written document is malformed";
    return tree_difference(expected.document_element(), actual.document_element(), "");
}

// The schema file of an RDML version in the source tree.
std::string schema_file(const std::string& version) {
    // getenv gives a null pointer when the variable is not set, and a std::string must not be
    // built from that. The empty result is turned into a message by schema_errors.
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    if (!source) return {};
    // Any version other than "1.1" gets the 1.2 schema.
    std::string name = version == "1.1" ? "RDML_v1_1_REC.xsd" : "RDML_v1_2_REC.xsd";
    return (std::filesystem::path(source) / "tests" / "rdml" / "schema" / name).string();
}

// Validates a document text against the published schema with xmllint; returns
// xmllint's output when it fails, "" when the document is valid.
std::string schema_errors(const std::string& text, const std::string& version) {
    const std::string schema = schema_file(version);
    // A missing schema is returned as an error text, so the tests that expect a valid document
    // fail instead of passing without a check.
    if (schema.empty() || !std::filesystem::exists(schema))
        return "schema not found (VELMORA_SOURCE_DIR unset or no schema folder)";
    // The folder has to outlive the xmllint run and the reading of the log. The returned string is
    // built before the destructor removes the files.
    ScratchFolder folder;
    const std::string xml = folder.file("doc.xml");
    const std::string log = folder.file("log.txt");
    testing::write_file(xml, text);
    // The quotes keep paths with spaces in one piece for the shell. The order of the redirections
    // matters: standard output goes to the log first, then standard error follows it, and xmllint
    // reports its findings on standard error.
    const std::string command =
        "xmllint --noout --schema '" + schema + "' '" + xml + "' > '" + log + "' 2>&1";
    // Any status but 0 counts as a failure, also when the shell cannot find xmllint. On POSIX
    // systems this is the raw wait status, so an exit code of 3 shows up as 768 in the message.
    const int status = std::system(command.c_str());
    if (status == 0) return {};
    return "xmllint status " + std::to_string(status) + ": " + testing::read_file(log);
}

// A small corrected table: two amplicons (one spelt in two cases), two tissues of two
// annotation columns, an excluded and a zero CqCorr.
struct WriterTables {
    DataTable table;
    DataTable amplicons;
    DataTable tissues;

    WriterTables() {
        // Sizes are given as columns, then rows, and cells are addressed in the same order, while
        // the literals below are written row by row. Row 0 holds the headers, so seven columns and
        // five rows mean four reactions.
        table = DataTable(7, 5);
        // Column numbers used by the tests: 0 case number, 1 included, 2 Amplicon, 5 CqCorr, 6
        // tissueID. The empty "included" cell of row 4 is deliberate: that reaction is expected
        // without an excl element, so only row 2 with its "0" is excluded.
        const char* rows[5][7] = {
            {"case", "included", "Amplicon", "tissue", "time", "CqCorr", "tissueID"},
            {"1", "1", "Gapdh", "liver", "day 1", "23.5", "1"},
            {"2", "0", "GAPDH", "heart", "day 2", "-999", "2"},
            {"3", "1", "Actb", "liver", "day 1", "0", "1"},
            {"4", "", "Actb", "heart", "day 2", "10.6234", "2"},
        };
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 7; ++c) table.set_cell(c, r, rows[r][c]);
        amplicons = DataTable(7, 3);
        // The tests change MeanEff in column 5 and SEM in column 6. These are the cells that give
        // a target its efficiency and, in 1.2, its standard error.
        const char* amplicon_rows[3][7] = {
            {"", "Amplicon", "SumEff", "SumRes2", "N", "MeanEff", "SEM"},
            {"1", "Gapdh", "3.8", "0", "2", "1.9", "0.05"},
            {"2", "Actb", "1.95", "0", "1", "1.95", "0.0"},
        };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 7; ++c) amplicons.set_cell(c, r, amplicon_rows[r][c]);
        tissues = DataTable(3, 3);
        const char* tissue_rows[3][3] = {
            {"ID", "tissue", "time"}, {"1", "liver", "day 1"}, {"2", "heart", "day 2"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) tissues.set_cell(c, r, tissue_rows[r][c]);
    }

    // Call this after the tables have been changed, as the tests do. The two spaces inside the
    // experiment name must come through unchanged into the id of the experiment element. The full
    // stop is the separator with which the cells are read.
    RdmlOutputInput input(const char* chemistry = "Hydrolysis Probe") const {
        return {chemistry, "Exp 1;  Exp 2", table, amplicons, tissues, "Amplicon", kWhen, '.', {}};
    }
};

// GoogleTest makes a new fixture object for each test, so changed cells do not carry over to the
// next one. The tables are a struct of their own so that a test can also build fresh sets inside a
// loop.
struct WriterTest : ::testing::Test, WriterTables {};

// The written documents as trees, for the tests that look them up by element.
RdmlDocument parsed_rdml12(const RdmlOutputInput& input) {
    return RdmlDocument::parse(rdml12_document_text(input));
}
RdmlDocument parsed_rdml11(const RdmlOutputInput& input) {
    return RdmlDocument::parse(rdml11_document_text(input));
}

// What the tables must turn into. Row 2 is spelt "GAPDH" but refers to the target "Gapdh", its
// CqCorr of -999 becomes -1, and its "included" of 0 adds the excl element. The CqCorr of 0 in row
// 3 stays 0. The SEM text "0.0" becomes 0. The four reactions give four rows in pcrFormat, and
// each tissue column after the ID gives one annotation.
constexpr const char* kExpected12 =
    R"(<rdml xmlns="http://www.rdml.org" version="1.2">
<dateMade>2020-01-31T14:05:09</dateMade>
<documentation id="RDML created by Velmora"><text>Output Velmora (2020.0): 2020-01-31</text></documentation>
<dye id="Hydrolysis Probe"/>
<sample id="1"><annotation><property>tissue</property><value>liver</value></annotation>
  <annotation><property>time</property><value>day 1</value></annotation><type>unkn</type></sample>
<sample id="2"><annotation><property>tissue</property><value>heart</value></annotation>
  <annotation><property>time</property><value>day 2</value></annotation><type>unkn</type></sample>
<target id="Gapdh"><type>toi</type><amplificationEfficiency>1.9</amplificationEfficiency>
  <amplificationEfficiencySE>0.05</amplificationEfficiencySE><dyeId id="Hydrolysis Probe"/></target>
<target id="Actb"><type>toi</type><amplificationEfficiency>1.95</amplificationEfficiency>
  <amplificationEfficiencySE>0</amplificationEfficiencySE><dyeId id="Hydrolysis Probe"/></target>
<experiment id="Exp 1;  Exp 2"><run id="Velmora Combined Runs">
  <pcrFormat><rows>4</rows><columns>1</columns><rowLabel>123</rowLabel><columnLabel>123</columnLabel></pcrFormat>
  <runDate>2020-01-31T14:05:09</runDate>
  <react id="1"><sample id="1"/><data><tar id="Gapdh"/><cq>23.5</cq><quantFluor>1</quantFluor></data></react>
  <react id="2"><sample id="2"/><data><tar id="Gapdh"/><cq>-1</cq><excl>excluded</excl><quantFluor>1</quantFluor></data></react>
  <react id="3"><sample id="1"/><data><tar id="Actb"/><cq>0</cq><quantFluor>1</quantFluor></data></react>
  <react id="4"><sample id="2"/><data><tar id="Actb"/><cq>10.6234</cq><quantFluor>1</quantFluor></data></react>
</run></experiment></rdml>)";

TEST_F(WriterTest, Rdml12DocumentHasTheExpectedTreeAndValidates) {
    const std::string text = rdml12_document_text(input());
    EXPECT_EQ(difference_to(kExpected12, text), "");
    // The tree comparison does not see the XML declaration or the line break after it, so the
    // start is checked as text. With a start position of 0, rfind tries only the very beginning,
    // so 0 means "starts with".
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<rdml xmlns=\"http://www.rdml.org\" "
                         "version=\"1.2\"><dateMade>",
                         0),
              0u)
        << text.substr(0, 120);
    // The declaration takes up characters 0 to 20 and its line break is number 21. The search from
    // 22 must therefore find nothing before the final line break.
    EXPECT_EQ(text.find('\n', 22), text.size() - 1);  // the tree is one line
    EXPECT_EQ(schema_errors(text, "1.2"), "");
}

TEST_F(WriterTest, Rdml11DocumentComposesTheSampleNames) {
    // The sample id joins the annotation cells of a tissue with underscores, in column order and
    // without the ID: "liver", "day 3" and "treated" give "liver_day 3_treated". The added third
    // annotation shows that the number of parts is not fixed at two.
    tissues.set_cell(2, 1, "day 3");
    tissues.set_col_count(4);
    tissues.set_cell(3, 0, "treatment");
    tissues.set_cell(3, 1, "treated");
    tissues.set_cell(3, 2, "none");
    const std::string text = rdml11_document_text(input("Unknown"));
    // Compared with 1.2, the samples carry no annotations and the targets no standard error. The
    // reactions must refer to the composed names, although the table still holds the tissue
    // numbers 1 and 2.
    const std::string expected =
        R"(<rdml xmlns="http://www.rdml.org" version="1.1">
<dateMade>2020-01-31T14:05:09</dateMade>
<documentation id="RDML created by Velmora"><text>Output Velmora (2020.0): 2020-01-31</text></documentation>
<dye id="Unknown"/>
<sample id="liver_day 3_treated"><type>unkn</type></sample>
<sample id="heart_day 2_none"><type>unkn</type></sample>
<target id="Gapdh"><type>toi</type><amplificationEfficiency>1.9</amplificationEfficiency><dyeId id="Unknown"/></target>
<target id="Actb"><type>toi</type><amplificationEfficiency>1.95</amplificationEfficiency><dyeId id="Unknown"/></target>
<experiment id="Exp 1;  Exp 2"><run id="Velmora Combined Runs">
  <pcrFormat><rows>4</rows><columns>1</columns><rowLabel>123</rowLabel><columnLabel>123</columnLabel></pcrFormat>
  <runDate>2020-01-31T14:05:09</runDate>
  <react id="1"><sample id="liver_day 3_treated"/><data><tar id="Gapdh"/><cq>23.5</cq><quantFluor>1</quantFluor></data></react>
  <react id="2"><sample id="heart_day 2_none"/><data><tar id="Gapdh"/><cq>-1</cq><excl>excluded</excl><quantFluor>1</quantFluor></data></react>
  <react id="3"><sample id="liver_day 3_treated"/><data><tar id="Actb"/><cq>0</cq><quantFluor>1</quantFluor></data></react>
  <react id="4"><sample id="heart_day 2_none"/><data><tar id="Actb"/><cq>10.6234</cq><quantFluor>1</quantFluor></data></react>
</run></experiment></rdml>)";
    EXPECT_EQ(difference_to(expected, text), "");
    EXPECT_EQ(schema_errors(text, "1.1"), "");
}

TEST_F(WriterTest, TheInputsTypesAndAnalysedValuesAreKept) {
    // The table's rows are not in case order, as after a calculation: the details are
    // found by the case number.
    const char* cases[] = {"", "4", "3", "2", "1"};
    // Row 1 becomes case 4, row 2 case 3 and so on. A lookup by row instead of by case would pick
    // up the wrong details in the checks below.
    for (int r = 1; r <= 4; ++r) table.set_cell(0, r, cases[r]);
    // As the efficiency-corrected Cq writes it: no efficiency for the excluded row 2.
    table.append_column("Overall_Eff");
    // The appended column has index 7, after the seven columns 0 to 6. Only row 1 gets an
    // efficiency, the 2 on which its expected cq is based.
    table.set_cell(7, 1, "2");
    RdmlInputDetails details;
    // The target types are found without regard to case, as "gapdh" stands for "Gapdh". The empty
    // type of "actb" must fall back to "toi".
    details.target_types = {{"gapdh", "ref"}, {"actb", ""}};
    // The vector is indexed by case number, and the cases run from 1 to 4, so it needs five places
    // and leaves number 0 unused.
    details.reactions.resize(5);
    // Rows 1 and 3 (cases 4 and 2) are tissue 1, rows 2 and 4 (cases 3 and 1) tissue 2.
    details.reactions[4].sample_type = "ntc";
    details.reactions[2].sample_type = "ntc";
    // Row 1 had its curve analysed: threshold 100, background 2.5 + 0.125 * cycle.
    details.reactions[4].analysed = true;
    details.reactions[4].threshold = 100;
    details.reactions[4].bg_fluor = 2.5;
    details.reactions[4].bg_slope = 0.125;
    // Copies the whole record, including the sample type "ntc", which the loop below overwrites
    // for each case.
    details.reactions[3] = details.reactions[4];  // row 2, excluded
    // Both reactions of tissue 2 have to name the same type for it to be kept. "std" with "pos"
    // disagrees, "neg" twice agrees but is not a type that is kept, and one empty type is enough
    // to lose "std".
    const struct {
        const char* row2_type;
        const char* row4_type;
        const char* tissue2_type;  // agreed and known to the schemas, else "unkn"
    } tissue_cases[] = {
        {"std", "std", "std"},
        {"std", "pos", "unkn"},
        {"neg", "neg", "unkn"},
        {"std", "", "unkn"},
    };
    for (const auto& c : tissue_cases) {
        details.reactions[3].sample_type = c.row2_type;
        details.reactions[1].sample_type = c.row4_type;
        RdmlOutputInput with_details = input();
        with_details.details = &details;
        for (const char* version : {"1.2", "1.1"}) {
            const bool v12 = std::string(version) == "1.2";
            const std::string text =
                v12 ? rdml12_document_text(with_details) : rdml11_document_text(with_details);
            EXPECT_EQ(schema_errors(text, version), "") << version;
            const RdmlDocument document = RdmlDocument::parse(text);
            const RdmlList samples = document.root().items("sample");
            ASSERT_EQ(samples.count(), 2u);
            EXPECT_EQ(samples.item(0).child_text("type"), "ntc");
            EXPECT_EQ(samples.item(1).child_text("type"), c.tissue2_type) << c.row2_type;
            const RdmlList targets = document.root().items("target");
            ASSERT_EQ(targets.count(), 2u);
            EXPECT_EQ(targets.item(0).child_text("type"), "ref");
            EXPECT_EQ(targets.item(1).child_text("type"), "toi");
            // The analysed reaction: its threshold and background, and the cycles in
            // which its corrected N0 (1 / 2^23.5) grows to 100: 23.5 + log2(100).
            const RdmlList reacts = document.root().child("experiment").child("run").items("react");
            ASSERT_EQ(reacts.count(), 4u);
            // The reactions follow the table rows, so the first one is row 1 with case 4, whose
            // details are in reactions[4].
            const RdmlElement analysed = reacts.item(0).child("data");
            EXPECT_EQ(analysed.child_text("cq"), "30.1438561897747");
            EXPECT_EQ(analysed.child_text("bgFluor"), "2.5");
            // Only the 1.2 document is expected to carry the slope of the background. In 1.1 the
            // lookup must come back empty.
            EXPECT_EQ(analysed.child_text("bgFluorSlp"), v12 ? "0.125" : "");
            EXPECT_EQ(analysed.child_text("quantFluor"), "100");
            // Being excluded changes neither the background nor the threshold. The cq stays -1,
            // because its CqCorr of -999 has no value to convert to the threshold.
            const RdmlElement excluded = reacts.item(1).child("data");
            EXPECT_EQ(excluded.child_text("cq"), "-1");
            EXPECT_EQ(excluded.child_text("excl"), "excluded");
            EXPECT_EQ(excluded.child_text("bgFluor"), "2.5");
            EXPECT_EQ(excluded.child_text("quantFluor"), "100");
            // Rows without analysed curves keep the threshold 1 and no background.
            const RdmlElement plain = reacts.item(3).child("data");
            EXPECT_EQ(plain.child_text("cq"), "10.6234");
            EXPECT_FALSE(plain.find_child("bgFluor").exists());
            EXPECT_EQ(plain.child_text("quantFluor"), "1");
        }
    }
}

TEST_F(WriterTest, Rdml11TissuesComposingAlikeKeepASampleEach) {
    // ("a_b", "c") and ("a", "b_c") compose alike; a third tissue already holds the name
    // the first suffix would give, so the second one gets the next.
    tissues.set_row_count(4);
    tissues.set_cell(0, 3, "3");
    tissues.set_cell(1, 1, "a_b");
    tissues.set_cell(2, 1, "c");
    tissues.set_cell(1, 2, "a");
    tissues.set_cell(2, 2, "b_c");
    tissues.set_cell(1, 3, "a");
    tissues.set_cell(2, 3, "b_c (2)");
    const TissueSampleNames composed = composed_tissue_names(tissues);
    // The names are indexed like the table rows, with an empty one for the header, so tissue n is
    // at position n. Row 2 cannot take "a_b_c (2)", which row 3 composes from its own cells "a"
    // and "b_c (2)", and so it gets "(3)". Only that one counts as renamed.
    EXPECT_EQ(composed.names, (std::vector<std::string>{"", "a_b_c", "a_b_c (3)", "a_b_c (2)"}));
    EXPECT_EQ(composed.renamed, 1);

    table.set_cell(6, 3, "3");  // reaction 3 belongs to the third tissue
    const std::string text = rdml11_document_text(input());
    EXPECT_EQ(schema_errors(text, "1.1"), "");
    const RdmlDocument document = RdmlDocument::parse(text);
    RdmlElement root = document.root();
    ASSERT_EQ(root.items("sample").count(), 3u);
    const RdmlList reacts = root.child("experiment").child("run").items("react");
    // The tissue numbers of the four reactions are now 1, 2, 3 and 2, so the last reaction shares
    // the renamed sample with the second.
    const std::vector<std::string> expected = {"a_b_c", "a_b_c (3)", "a_b_c (2)", "a_b_c (3)"};
    ASSERT_EQ(reacts.count(), expected.size());
    for (size_t i = 0; i < reacts.count(); ++i)
        EXPECT_EQ(reacts.item(i).child("sample").attribute("id"), expected[i]) << i;
    EXPECT_NE(renamed_samples_message(1).find("its own sample"), std::string::npos);
    EXPECT_EQ(renamed_samples_message(0), "");
}

TEST_F(WriterTest, SchemaCheckFindsTheOrderItDemands) {
    // The check itself: a run whose runDate precedes pcrFormat is refused.
    RdmlDocument document = parsed_rdml12(input());
    pugi::xml_node run = document.root().node().child("experiment").child("run");
    // Moves runDate to the front of an otherwise unchanged document, so the order of the children
    // is the only thing left to refuse.
    run.prepend_move(run.child("runDate"));
    EXPECT_NE(schema_errors(document.to_text(), "1.2"), "");
}

TEST_F(WriterTest, FortyRowsGiveFortyReactionsInRowOrder) {
    // The header and forty reactions. The new rows keep their case and "included" cells empty, and
    // the id of a reaction must still be its row number.
    table.set_row_count(41);
    for (int r = 5; r <= 40; ++r) {
        table.set_cell(2, r, r % 2 ? "Actb" : "Gapdh");
        table.set_cell(5, r, std::to_string(r));
        table.set_cell(6, r, "1");
    }
    const RdmlDocument document = parsed_rdml12(input());
    RdmlElement run = document.root().child("experiment").child("run");
    EXPECT_EQ(run.child("pcrFormat").child_text("rows"), "40");
    const RdmlList reacts = run.items("react");
    ASSERT_EQ(reacts.count(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(reacts.item(i).attribute("id"), std::to_string(i + 1));
        // The first four rows keep the CqCorr of the fixture. From row 5 on the cell holds the row
        // number, so item 4 must have both the id 5 and the cq 5.
        if (i >= 4) {
            EXPECT_EQ(reacts.item(i).child("data").child_text("cq"), std::to_string(i + 1));
        }
    }
}

TEST_F(WriterTest, AmpliconsMissingFromTheTableBecomeTargetsWithoutEfficiency) {
    // Rows 3 and 4 were the only ones with "Actb". That target stays because it is in the amplicon
    // table, and the two spellings of the new name add a single one, which makes three.
    table.set_cell(2, 3, "Tbp");
    table.set_cell(2, 4, "TBP");
    const std::string text = rdml12_document_text(input());
    EXPECT_EQ(schema_errors(text, "1.2"), "");
    const RdmlDocument document = RdmlDocument::parse(text);
    const RdmlList targets = document.root().items("target");
    ASSERT_EQ(targets.count(), 3u);
    EXPECT_EQ(targets.item(2).attribute("id"), "Tbp");
    EXPECT_FALSE(targets.item(2).find_child("amplificationEfficiency").exists());
}

TEST_F(WriterTest, RefusesTablesThatWouldGiveAnInvalidFile) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each case can carry its
        // own change to a set of tables.
        void (*spoil)(WriterTables&);
        const char* version;
        bool conversion;  // ConversionError, otherwise RdmlError
    };
    // The CqCorr that is emptied belongs to row 2, the excluded reaction: even a reaction that
    // does not count needs a number. The cases expecting ConversionError have a cell that cannot
    // be read as a number, the others a missing column or a number without a tissue.
    const Case cases[] = {
        {"CqCorr empty", [](WriterTables& t) { t.table.set_cell(5, 2, ""); }, "1.2", true},
        {"efficiency no number", [](WriterTables& t) { t.amplicons.set_cell(5, 1, "x"); }, "1.2",
         true},
        {"SE no number in 1.2", [](WriterTables& t) { t.amplicons.set_cell(6, 1, ""); }, "1.2",
         true},
        {"no tissueID column", [](WriterTables& t) { t.table.set_cell(6, 0, "tissue"); }, "1.2",
         false},
        {"no amplicon column", [](WriterTables& t) { t.table.set_cell(2, 0, "gene"); }, "1.1",
         false},
        {"tissueID no integer", [](WriterTables& t) { t.table.set_cell(6, 3, "one"); }, "1.1",
         true},
        {"tissueID beyond the table", [](WriterTables& t) { t.table.set_cell(6, 3, "3"); }, "1.2",
         false},
        {"no annotation column to compose a name",
         [](WriterTables& t) { t.tissues.set_col_count(1); }, "1.1", false},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh tables, so an exception can only come from its own change.
        WriterTables t;
        c.spoil(t);
        const auto build = [&] {
            return std::string(c.version) == "1.1" ? parsed_rdml11(t.input())
                                                   : parsed_rdml12(t.input());
        };
        if (c.conversion) {
            EXPECT_THROW(build(), ConversionError) << c.name;
        } else {
            EXPECT_THROW(build(), RdmlError) << c.name;
        }
    }
    // The 1.1 document has no standard error, so an SE that is no number does not matter.
    amplicons.set_cell(6, 1, "");
    EXPECT_NO_THROW(parsed_rdml11(input()));
}

TEST_F(WriterTest, CellsWrittenWithACommaAreRead) {
    // Only two cells are written with a comma and the others keep their full stop, so the document
    // is built only if both kinds are read. The output must use the full stop either way.
    amplicons.set_cell(5, 1, "1,9");
    table.set_cell(5, 1, "23,5");
    RdmlOutputInput comma = input();
    comma.separator = ',';
    const RdmlDocument document = parsed_rdml12(comma);
    EXPECT_EQ(document.root().items("target").item(0).child_text("amplificationEfficiency"), "1.9");
    EXPECT_EQ(document.root()
                  .child("experiment")
                  .child("run")
                  .items("react")
                  .item(0)
                  .child("data")
                  .child_text("cq"),
              "23.5");
}

TEST_F(WriterTest, SavingForcesTheFullStopAndRestoresTheSeparator) {
    ScratchFolder folder;
    const std::string file = folder.file("out.rdml");
    amplicons.set_cell(5, 1, "1,9");
    // The first pass saves successfully, the second fails on an empty CqCorr. The separator has to
    // be restored on both ways out.
    for (bool fails : {false, true}) {
        if (fails) table.set_cell(5, 2, "");
        const ScopedDecimalSeparator comma(',');
        int progress = 0;
        RdmlOutputInput in = input();
        // Called while the reactions are written, which gives the test a look at the separator in
        // the middle of a save. The count is the number of reactions, and the last position
        // reported must equal it.
        in.on_progress = [&](int position, int count) {
            EXPECT_EQ(decimal_separator(), '.');
            EXPECT_EQ(count, 4);
            progress = position;
        };
        if (fails) {
            // Removes the file of the first pass, so that its absence afterwards shows that the
            // failed save wrote nothing.
            std::filesystem::remove(file);
            EXPECT_THROW(save_rdml12(in, file, false), ConversionError);
            EXPECT_FALSE(std::filesystem::exists(file));
        } else {
            save_rdml12(in, file, false);
            EXPECT_EQ(progress, 4);
        }
        EXPECT_EQ(decimal_separator(), ',');
    }
}

TEST_F(WriterTest, SavingTwiceLeavesOneEntryWithTheSecondDocument) {
    ScratchFolder folder;
    const std::string file = folder.file("out.rdml");
    // The archive already holds a foreign entry and an old document. Saving must keep the first
    // and replace the second, without adding another entry of the same name.
    testing::write_zip(file, {{"notes.txt", "keep"}, {"rdml_data.xml", "old"}});
    save_rdml12(input(), file, false);
    save_rdml12(input("LUX primer"), file, false);
    const std::vector<testing::ZipEntry> entries = testing::read_zip(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "notes.txt");
    EXPECT_EQ(entries[1].name, "rdml_data.xml");
    // The two saves differ in their chemistry, which shows that the document in the archive is the
    // later one.
    EXPECT_NE(entries[1].content.find("<dye id=\"LUX primer\"/>"), std::string::npos);
}

TEST_F(WriterTest, AFileThatIsNoArchiveIsReplacedOnlyWhenConfirmed) {
    ScratchFolder folder;
    const std::string file = folder.file("notes.rdml");
    testing::write_file(file, "my notes");
    EXPECT_TRUE(exists_as_non_archive(file));
    // The last argument is the confirmation. Without it the save must throw and leave the text
    // file as it was.
    EXPECT_THROW(save_rdml12(input(), file, false), RdmlError);
    EXPECT_EQ(testing::read_file(file), "my notes");

    table.set_cell(5, 1, "x");  // building fails: the file stays even when confirmed
    EXPECT_THROW(save_rdml12(input(), file, true), ConversionError);
    EXPECT_EQ(testing::read_file(file), "my notes");

    table.set_cell(5, 1, "23.5");
    save_rdml12(input(), file, true);
    const std::vector<testing::ZipEntry> entries = testing::read_zip(file);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "rdml_data.xml");
    // The listing also shows that no temporary file is left beside the target after the failed and
    // the successful saves.
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"notes.rdml"}));
}

TEST_F(WriterTest, ARdml12SaveAfterARdml11SaveKeepsTheTissueNumbers) {
    ScratchFolder folder;
    // Saving as 1.1 writes the composed names into the ID column of the tissue table passed as the
    // second argument. The "1" and "2" are then gone from it, so a later 1.2 document cannot take
    // its sample ids from those cells.
    save_rdml11(input(), tissues, folder.file("a.rdml"), false);
    EXPECT_EQ(tissues.column(0), (std::vector<std::string>{"ID", "liver_day 1", "heart_day 2"}));
    // A second 1.1 save composes the same names again.
    save_rdml11(input(), tissues, folder.file("a.rdml"), false);
    // The names are composed from the annotation columns alone. If the ID column took part, a
    // second save would lengthen them.
    EXPECT_EQ(tissues.column(0), (std::vector<std::string>{"ID", "liver_day 1", "heart_day 2"}));
    const std::string text = rdml12_document_text(input());
    EXPECT_EQ(difference_to(kExpected12, text), "");
}

// A 1.2 file we write, read back by our reader and import, gives every reaction the
// corrected N0 = 1 / E^CqCorr, with E and CqCorr as single-precision numbers.
TEST_F(WriterTest, ReadBackGivesTheCorrectedN0) {
    ScratchFolder folder;
    const std::string file = folder.file("round.rdml");
    // Below 1 each, since the reader keeps no N0 for a cq of 0.
    const std::vector<double> corrected = {0.001, 2.5e-7, 0.75, 0.2};
    // The amplicon table row for each reaction: the first two are Gapdh, the last two Actb.
    const std::vector<int> amplicon_rows = {1, 1, 2, 2};
    for (int r = 1; r <= 4; ++r) {
        const double efficiency = text_to_float(amplicons.cell(5, amplicon_rows[r - 1]));
        // Solves N0 = 1 / E^Cq for Cq, which gives -log10(N0) / log10(E). For 0.001 and an
        // efficiency of 1.9 that is 3 / 0.27875, or about 10.76.
        table.set_cell(5, r,
                       float_to_text(-std::log10(corrected[static_cast<size_t>(r - 1)]) /
                                     std::log10(efficiency)));
    }
    save_rdml12(input(), file, false);

    const std::vector<testing::ZipEntry> entries = testing::read_zip(file);
    ASSERT_EQ(entries.size(), 1u);
    const std::string xml = folder.file("round.xml");
    // The reader is given a plain XML file, so the document is taken out of the archive first.
    testing::write_file(xml, entries[0].content);
    TRDML12 reader;
    ASSERT_EQ(reader.readRDMLlengths(xml), 4);
    const RdmlFileData data = reader.readRDMLdata(xml, GetInputSeparator(xml));
    CorrectionModel model;
    std::vector<std::string> annotations;
    import_rdml_data(data, true, 0, '.', model, annotations);
    const int n0 = model.data_table.find_header("N0");
    // Stops the test here if the column is missing, before its index is used to read cells.
    ASSERT_GE(n0, 0);
    for (int r = 1; r <= 4; ++r) {
        const double e = text_to_float(amplicons.cell(5, amplicon_rows[r - 1]));
        const double cq = text_to_float(table.cell(5, r));
        const double expected = 1.0 / std::pow(e, cq);
        const double read = text_to_float(model.data_table.cell(n0, r));
        // Ratios are compared because the values run from 2.5e-7 to 0.75, where one absolute
        // tolerance would not suit them all. The first check starts from the cells as written. The
        // second starts from the original N0 and allows more, since it also takes in the rounding
        // of Cq to text: an error d in Cq changes N0 by a relative d * ln(E).
        EXPECT_NEAR(read / expected, 1.0, 1e-6) << r;
        EXPECT_NEAR(read / corrected[static_cast<size_t>(r - 1)], 1.0, 1e-5) << r;
    }
}

}  // namespace
}  // namespace velmora
