/*
 * Runs import_rdml_file on whole RDML archives and checks the outcome, the tables and the
 * annotation list it leaves behind. The helper document() builds a small XML text, which the
 * fixture packs into a zip in a scratch folder and imports into its own model. Tests bend that
 * text by replacing or erasing pieces before packing. The model and the annotation list live as
 * long as one test, so a test that imports in a loop has to reset them itself. After a read,
 * whether it succeeded or was refused, the process-wide decimal separator must again be the point.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/number_text.h"
#include "rdml/rdml_file_import.h"
#include "rdml/rdml_import.h"
#include "support/child_process.h"
#include "zip_fixture.h"

namespace velmora::testing {
namespace {

// An RDML document: samples S1 and S2 annotated with `property`, target A, two reactions,
// the cq of the second one written as `second_cq` (empty: no cq element).
std::string document(const std::string& version = "1.2", const std::string& property = "tissue",
                     const std::string& second_cq = "22.25") {
    // The literals here are searched for by the tests: "20.5", "1.9", the dye tag, the first line
    // break and the react and run tags serve as anchors for replace, insert and erase. Changing
    // one means changing the tests that look for it.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdml xmlns=\"http://www.rdml.org\" "
        "version=\"" +
        version + "\">\n<dye id=\"FAM\"/>\n";
    // Both samples carry the same property and value, so the list of annotations found in the file
    // has a single entry.
    for (const char* id : {"S1", "S2"}) {
        text += std::string("<sample id=\"") + id + "\"><annotation><property>" + property +
                "</property><value>liver</value></annotation></sample>\n";
    }
    text +=
        "<target id=\"A\"><amplificationEfficiency>1.9</amplificationEfficiency>"
        "<amplificationEfficiencySE>0</amplificationEfficiencySE></target>\n"
        "<experiment id=\"Exp\"><run id=\"Plate\">\n"
        "<react id=\"1\"><sample id=\"S1\"/><data><tar id=\"A\"/><cq>20.5</cq>"
        "<quantFluor>100</quantFluor></data></react>\n"
        "<react id=\"2\"><sample id=\"S2\"/><data><tar id=\"A\"/>";
    // Leaving the element out altogether differs from an empty cq element, which would still be
    // there to be read as a number.
    if (!second_cq.empty()) text += "<cq>" + second_cq + "</cq>";
    return text + "<quantFluor>100</quantFluor></data></react>\n</run></experiment>\n</rdml>\n";
}

// Each test gets a fresh folder, model and annotation list, because googletest builds a new
// fixture object for every test.
class RdmlFileImportTest : public ::testing::Test {
  protected:
    // The entry is named rdml_data.xml, and the path is returned so that the call can be nested in
    // import(). A second call with the same name in one test writes to the same path, so cases use
    // names of their own.
    std::string archive(const std::string& name, const std::string& content) const {
        const std::string path = folder.file(name + ".rdml");
        write_zip(path, {{"rdml_data.xml", content}});
        return path;
    }

    // The third argument is 0 for a first file and 1 for an added one, the number of files
    // imported before. The tables are to be written with a decimal point, whatever the file itself
    // uses.
    RdmlImportOutcome import(const std::string& path, bool first = true) {
        return import_rdml_file(path, first, first ? 0 : 1, '.', model, annotations);
    }

    // Members are built in the order of declaration, so the separator is set before the model
    // exists and released after the model is gone.
    ScopedDecimalSeparator separator{'.'};
    ScratchFolder folder;
    CorrectionModel model;
    std::vector<std::string> annotations;
};

TEST_F(RdmlFileImportTest, ImportsAFileAndReportsWhatItFound) {
    // Only the three numbers get a comma; the version in the root element keeps its point. Each
    // search takes the first match, which for "1.9" is the efficiency of target A.
    std::string comma = document();
    // std::pair deduces const char* for both parts, so the three pairs have one type although
    // their texts differ in length. The loop over a braced list needs that.
    for (const auto& [point, with_comma] :
         {std::pair{"1.9", "1,9"}, std::pair{"20.5", "20,5"}, std::pair{"22.25", "22,25"}}) {
        comma.replace(comma.find(point), std::string(point).size(), with_comma);
    }
    const RdmlImportOutcome outcome = import(archive("comma", comma));
    ASSERT_TRUE(outcome.ok()) << outcome.detail;
    // The outcome names the separator found in the file, not the one the tables are written with.
    EXPECT_EQ(outcome.separator, ',');
    EXPECT_EQ(outcome.experimentid, "Exp");
    EXPECT_EQ(outcome.dyeid, "FAM");
    EXPECT_EQ(model.data_table.data_rows(), 2);
    EXPECT_EQ(annotations, std::vector<std::string>{"tissue"});
    // The file's separator was in force only while it was read.
    EXPECT_EQ(decimal_separator(), '.');
    // Row 0 is the header, so row 2 is the second reaction. The file says "22,25" and the table
    // must say "22.25", since import() asks for a point.
    EXPECT_EQ(model.data_table.cell(model.data_table.find_header("Cq"), 2), "22.25");
}

TEST_F(RdmlFileImportTest, ValidFilesWithoutASeparatorInTheirFirstValuesAreRead) {
    // Integer cq values, and the first cq after line 1,001: the numbers are XML doubles.
    std::string integers = document("1.2", "tissue", "22");
    // The second cq was passed in as "22" and the first becomes "20", which leaves the efficiency
    // 1.9 as a fractional value next to integer cq values.
    integers.replace(integers.find("20.5"), 4, "20");
    std::string far_down = document();
    // The 1,200 line breaks go inside the root element ahead of the dye, where they are mere white
    // space to XML but push every value further down.
    far_down.insert(far_down.find("<dye"), std::string(1200, '\n'));
    for (const std::string& text : {integers, far_down}) {
        // Both passes share the fixture's model, so the rows of the first document must go before
        // the second is imported as a first file.
        model.reset_tables();
        const RdmlImportOutcome outcome = import(archive("valid", text));
        ASSERT_TRUE(outcome.ok()) << outcome.detail;
        EXPECT_EQ(outcome.separator, '.');
        const int cq = model.data_table.find_header("Cq");
        EXPECT_EQ(model.data_table.cell(cq, 2), text == integers ? "22" : "22.25");
        // The efficiency column stands directly left of Cq, hence cq - 1. The value is compared as
        // a number here; its exact digits are checked in the next test.
        EXPECT_NEAR(std::stod(std::string(model.data_table.cell(cq - 1, 1))), 1.9, 1e-6);
    }
}

TEST_F(RdmlFileImportTest, NumbersKeepTheFilesDigitsAndN0IsComputedInDoublePrecision) {
    // Through single precision the Cq showed as 19.3209991455078, the efficiency as
    // 1.89999997615814, and N0 came out 0.000411341018890414.
    std::string text = document();
    // The cq of the first reaction gets three decimals, a value that a float cannot hold to the 15
    // digits a cell shows.
    text.replace(text.find("20.5"), 4, "19.321");
    ASSERT_TRUE(import(archive("digits", text)).ok());
    const DataTable& table = model.data_table;
    EXPECT_EQ(table.cell(table.find_header("Cq"), 1), "19.321");
    // The expected text is the shortest form, "1.9", not a value padded to 15 digits.
    EXPECT_EQ(table.cell(table.find_header("Mean PCR E"), 1), "1.9");
    // 100 / 1.9^19.321, worked out to 50 digits: 0.000411340693558578056...
    EXPECT_EQ(table.cell(table.find_header("N0"), 1), "0.000411340693558578");
}

TEST_F(RdmlFileImportTest, ABigDocumentIsHeldOnce) {
    // 256 MB of blanks inside the root element: a few hundred kilobytes packed.
    constexpr size_t blanks = size_t{256} << 20;
    const std::string path = folder.file("blanks.rdml");
    {
        // The block ends the life of this large string before the child starts, so that the
        // parent's copy does not blur the measurement.
        std::string text = document();
        text.insert(text.find("<dye"), std::string(blanks, ' '));
        write_zip(path, {{"rdml_data.xml", text}});
    }
    // The import runs in a process of its own because peak memory is a figure for a whole process.
    // The child hands back one string, either "imported" or the reason of the refusal, which then
    // shows up in the failed comparison.
    const ChildOutcome child = run_in_child([&] {
        const RdmlImportOutcome outcome = import(path);
        return outcome.ok() ? std::string("imported") : outcome.detail;
    });
    ASSERT_TRUE(child.exited) << child.signal;
    EXPECT_EQ(child.text, "imported");
    // The inflated entry once, and a little for the program itself.
    EXPECT_LT(child.peak_kb * 1024.0, 1.2 * blanks + (64 << 20)) << child.peak_kb;
}

// Every case runs against an empty two-column table and a list holding "tissue", and must leave
// both as they were.
TEST_F(RdmlFileImportTest, EachRefusalNamesItsStepAndChangesNothing) {
    struct Case {
        const char* name;
        // A function rather than a path, so that the archive is written only when its case runs,
        // inside that case's trace.
        std::function<std::string()> file;
        bool first;
        RdmlImportStatus status;
        std::string detail;  // a part of it
    };
    const std::string plain = folder.file("plain.rdml");
    write_file(plain, "no archive");
    const std::string other_entry = folder.file("other.rdml");
    write_zip(other_entry, {{"notes.txt", "n"}});
    // The lambdas capture by reference; plain and other_entry are declared above and outlive the
    // list. The cases go through the import in its order: extraction, version, reading, annotation
    // structure and last the tables.
    const std::vector<Case> cases = {
        {"no archive", [&] { return plain; }, true, RdmlImportStatus::not_extracted,
         no_xml_entry_message},
        {"no XML entry", [&] { return other_entry; }, true, RdmlImportStatus::not_extracted,
         no_xml_entry_message},
        {"absent file", [&] { return folder.file("absent.rdml"); }, true,
         RdmlImportStatus::not_extracted, "cannot be opened"},
        {"version 1.4", [&] { return archive("v14", document("1.4")); }, true,
         RdmlImportStatus::version_refused, "reads \"1.4\""},
        {"version 1.20", [&] { return archive("v120", document("1.20")); }, true,
         RdmlImportStatus::version_refused, "reads \"1.20\""},
        {"version 1.2.1", [&] { return archive("v121", document("1.2.1")); }, true,
         RdmlImportStatus::version_refused, "reads \"1.2.1\""},
        {"version 1.2x", [&] { return archive("v12x", document("1.2x")); }, true,
         RdmlImportStatus::version_refused, "reads \"1.2x\""},
        {"version 2.0 behind a comment that says 1.2",
         [&] {
             std::string text = document("2.0");
             // The comment goes behind the first line break, after the XML declaration, which must
             // stay at the very start of the document.
             text.insert(text.find('\n') + 1, "<!-- <rdml version=\"1.2\" -->\n");
             return archive("comment", text);
         },
         true, RdmlImportStatus::version_refused, "reads \"2.0\""},
        {"malformed cq", [&] { return archive("badcq", document("1.2", "tissue", "x")); }, true,
         RdmlImportStatus::reading_failed, "element cq 'x' is not a valid"},
        {"no reactions",
         [&] {
             std::string text = document();
             const size_t from = text.find("<react");
             // Erasing from the first react tag up to the closing run tag leaves one run without
             // reactions, hence "1 runs" in the message.
             text.erase(from, text.find("</run>") - from);
             return archive("empty", text);
         },
         true, RdmlImportStatus::reading_failed, "The file holds no reactions (1 runs)"},
        {"other annotations", [&] { return archive("dose", document("1.2", "dose")); }, false,
         RdmlImportStatus::annotations_differ, kAnnotationStructureMessage},
        {"added to a table without the RDML columns", [&] { return archive("ok", document()); },
         false, RdmlImportStatus::import_failed, "no longer has the columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list matters for the two added files: "dose" is not in it and is refused for its
        // structure, while "tissue" passes that check and fails only because the reset table has
        // no RDML columns.
        annotations = {"tissue"};
        model.reset_tables();
        const RdmlImportOutcome outcome = import(c.file(), c.first);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << outcome.detail;
        // Two columns and no data rows are what reset_tables() leaves, so nothing of the refused
        // file got in.
        EXPECT_EQ(model.data_table.col_count(), 2);
        EXPECT_EQ(model.data_table.data_rows(), 0);
        EXPECT_EQ(annotations, std::vector<std::string>{"tissue"});
        // The separator must come back on the failing paths too, among them a read that breaks off
        // at a malformed cq.
        EXPECT_EQ(decimal_separator(), '.');
    }
}

TEST_F(RdmlFileImportTest, ExtractionOutcomeTellsWhyNothingWasExtracted) {
    const std::string two = folder.file("two.rdml");
    // Two entries with the root rdml: only the user can tell which holds the data.
    write_zip(two, {{"one.xml", document()}, {"two.xml", "<rdml version=\"1.2\"/>"}});
    RdmlImportHooks hooks;
    int asked = 0;
    // An empty optional means that no entry was chosen. The counter shows that the question is put
    // once and not repeated after such an answer.
    hooks.choose = [&asked](const std::vector<std::string>&) {
        ++asked;
        return std::optional<size_t>();
    };
    const RdmlImportOutcome closed = import_rdml_file(two, true, 0, '.', model, annotations, hooks);
    EXPECT_EQ(closed.status, RdmlImportStatus::not_extracted);
    EXPECT_EQ(closed.extract.status, ExtractStatus::not_chosen);
    EXPECT_EQ(asked, 1);

    // The chosen entry is imported, and the progress hook hears of the reading.
    hooks.choose = [](const std::vector<std::string>&) { return std::optional<size_t>(0); };
    int progress = 0;
    // Only calls with a reader count: the comparison adds 1 for a non-null pointer and 0 for null.
    // The test asks for at least one such call, as their number is not fixed.
    hooks.progress = [&progress](const TRDML12* reader) { progress += reader != nullptr; };
    EXPECT_TRUE(import_rdml_file(two, true, 0, '.', model, annotations, hooks).ok());
    EXPECT_GE(progress, 1);
}

}  // namespace
}  // namespace velmora::testing
