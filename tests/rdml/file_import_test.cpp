#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/number_text.h"
#include "rdml/rdml_file_import.h"
#include "rdml/rdml_import.h"
#include "zip_fixture.h"

namespace velmora::testing {
namespace {

// An RDML document: samples S1 and S2 annotated with `property`, target A, two reactions,
// the cq of the second one written as `second_cq` (empty: no cq element).
std::string document(const std::string& version = "1.2", const std::string& property = "tissue",
                     const std::string& second_cq = "22.25") {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdml xmlns=\"http://www.rdml.org\" "
        "version=\"" +
        version + "\">\n<dye id=\"FAM\"/>\n";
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
    if (!second_cq.empty()) text += "<cq>" + second_cq + "</cq>";
    return text + "<quantFluor>100</quantFluor></data></react>\n</run></experiment>\n</rdml>\n";
}

class RdmlFileImportTest : public ::testing::Test {
  protected:
    std::string archive(const std::string& name, const std::string& content) const {
        const std::string path = folder.file(name + ".rdml");
        write_zip(path, {{"rdml_data.xml", content}});
        return path;
    }

    RdmlImportOutcome import(const std::string& path, bool first = true) {
        return import_rdml_file(path, first, first ? 0 : 1, '.', model, annotations);
    }

    ScopedDecimalSeparator separator{'.'};
    ScratchFolder folder;
    CorrectionModel model;
    std::vector<std::string> annotations;
};

TEST_F(RdmlFileImportTest, ImportsAFileAndReportsWhatItFound) {
    std::string comma = document();
    for (const auto& [point, with_comma] :
         {std::pair{"1.9", "1,9"}, std::pair{"20.5", "20,5"}, std::pair{"22.25", "22,25"}}) {
        comma.replace(comma.find(point), std::string(point).size(), with_comma);
    }
    const RdmlImportOutcome outcome = import(archive("comma", comma));
    ASSERT_TRUE(outcome.ok()) << outcome.detail;
    EXPECT_EQ(outcome.separator, ',');
    EXPECT_EQ(outcome.experimentid, "Exp");
    EXPECT_EQ(outcome.dyeid, "FAM");
    EXPECT_EQ(model.inputgrid.data_rows(), 2);
    EXPECT_EQ(annotations, std::vector<std::string>{"tissue"});
    // The file's separator was in force only while it was read.
    EXPECT_EQ(decimal_separator(), '.');
    EXPECT_EQ(model.inputgrid.cell(model.inputgrid.find_header("Cq"), 2), "22.25");
}

TEST_F(RdmlFileImportTest, EachRefusalNamesItsStepAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<std::string()> file;
        bool first;
        RdmlImportStatus status;
        std::string detail;  // a part of it
    };
    const std::string plain = folder.file("plain.rdml");
    write_file(plain, "no archive");
    const std::string other_entry = folder.file("other.rdml");
    write_zip(other_entry, {{"notes.txt", "n"}});
    const std::vector<Case> cases = {
        {"no archive", [&] { return plain; }, true, RdmlImportStatus::not_extracted,
         no_xml_entry_message},
        {"no XML entry", [&] { return other_entry; }, true, RdmlImportStatus::not_extracted,
         no_xml_entry_message},
        {"absent file", [&] { return folder.file("absent.rdml"); }, true,
         RdmlImportStatus::not_extracted, "cannot be opened"},
        {"version 1.1", [&] { return archive("v11", document("1.1")); }, true,
         RdmlImportStatus::version_refused, kVersion11Message},
        {"no cq", [&] { return archive("nocq", document("1.2", "tissue", "")); }, true,
         RdmlImportStatus::reading_failed, "element cq is missing"},
        {"other annotations", [&] { return archive("dose", document("1.2", "dose")); }, false,
         RdmlImportStatus::annotations_differ, kAnnotationStructureMessage},
        {"added to a table without the RDML columns", [&] { return archive("ok", document()); },
         false, RdmlImportStatus::import_failed, "no longer has the columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        annotations = {"tissue"};
        model.reset_tables();
        const RdmlImportOutcome outcome = import(c.file(), c.first);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << outcome.detail;
        EXPECT_EQ(model.inputgrid.col_count(), 2);
        EXPECT_EQ(model.inputgrid.data_rows(), 0);
        EXPECT_EQ(annotations, std::vector<std::string>{"tissue"});
        EXPECT_EQ(decimal_separator(), '.');
    }
}

TEST_F(RdmlFileImportTest, ExtractionOutcomeTellsWhyNothingWasExtracted) {
    const std::string two = folder.file("two.rdml");
    write_zip(two, {{"one.xml", document()}, {"two.xml", "<x/>"}});
    RdmlImportHooks hooks;
    int asked = 0;
    hooks.choose = [&asked](TChooseXMLForm& form) {
        ++asked;
        form.select(-1);
    };
    const RdmlImportOutcome closed = import_rdml_file(two, true, 0, '.', model, annotations, hooks);
    EXPECT_EQ(closed.status, RdmlImportStatus::not_extracted);
    EXPECT_EQ(closed.extract.status, ExtractStatus::not_chosen);
    EXPECT_EQ(asked, 1);

    // The chosen entry is imported, and the progress hook hears of the reading.
    hooks.choose = [](TChooseXMLForm& form) { form.OpenButtonClick(); };
    int progress = 0;
    hooks.progress = [&progress](const TRDML12* reader) { progress += reader != nullptr; };
    EXPECT_TRUE(import_rdml_file(two, true, 0, '.', model, annotations, hooks).ok());
    EXPECT_GE(progress, 1);
}

}  // namespace
}  // namespace velmora::testing
