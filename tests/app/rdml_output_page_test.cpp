/*
 * Drives the RDML output page through its handlers, from corrected table data to a written .rdml
 * file that is unpacked and read back. The handlers work on one shared form: efficiencies, then
 * tissues, chemistry, version and experiment name fill its tables and controls, and the checks run
 * along the way decide whether the create button shows. A scripted user interface supplies the
 * file names and yes/no answers and records each message, question and save dialog as an event.
 * The later tests take the longer road, from a workbook or the example RDML plates through the
 * correction to the file.
 */
#include "app/rdml_output_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/interface_events.h"
#include "app/rdml_handlers.h"
#include "engine/number_text.h"
#include "form_fixture.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_document.h"
#include "rdml/temp_xml_file.h"
#include "rdmlprep/rdml_output_checks.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// A folder of its own for the files one test writes, removed with them.
class ScratchFolderPath {
  public:
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer: a
    // std::string passed through data(), not a literal.
    ScratchFolderPath() {
        std::string pattern = (fs::temp_directory_path() / "velmora-output-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolderPath() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Counts the direct entries of the folder, which lets a test prove that a cancelled or failed
    // save left no extra file behind.
    int count() const { return static_cast<int>(std::distance(fs::directory_iterator(path_), {})); }

  private:
    fs::path path_;
};

// The document of an .rdml file we wrote.
RdmlDocument document_in(const std::string& rdml_file) {
    // The temporary file stays in scope until load has read it. A failed extraction is reported by
    // EXPECT, and loading is still attempted.
    const TempXmlFile xml;
    EXPECT_TRUE(ExtractXMLFromRdml(rdml_file, xml.path(), {}).ok());
    return RdmlDocument::load(xml.path());
}

// Corrected Excel data of two plates: amplicon A on both, B on the second; the column
// "dose" holds decimal points.
const std::vector<std::vector<std::string>> kCorrected = {
    {"Amplicon", "mean_PCR_eff", "indiv_PCR_eff", "N0", "tissue", "dose", "r_N0"},
    {"A", "1.90", "1.88", "0.5", "liver", "1.5", "0.001"},
    {"A", "1.90", "1.92", "0.5", "heart", "2.5", "0.002"},
    {"A", "1.94", "1.93", "0.5", "liver", "1.5", "0.003"},
    {"B", "1.80", "1.80", "0.2", "heart", "2.5", "0.01"},
    {"B", "1.80", "1.80", "-999", "liver", "1.5", "-999"},
};

// Starts each test with corrected data already in the form, so no correction has to run first.
class RdmlOutputPageTest : public FormTest {
  protected:
    // The data are put in directly, not read through a handler, so the source flag and the three
    // annotation controls are set by hand.
    RdmlOutputPageTest() {
        load(kCorrected);
        form.datafromexcel = true;
        page().AnnotColsCB.enabled = true;
        page().DetermineUniqueTissuesButton.enabled = true;
        page().RemoveAnnotVarButton.enabled = true;
    }

    RdmlPage& page() { return form.rdml_page; }

    // Entry of `header` in the annotation column box.
    int annot(const std::string& header) { return entry(page().AnnotColsCB, header); }

    // Efficiencies, the tissue column, a chemistry and an experiment name: ready to write.
    void prepare() {
        // The order matters. The efficiency step ends by asking for a tissue, which the next two
        // calls supply, and the name is set before the chemistry because changing the chemistry
        // runs the checks, which would otherwise complain of a missing name. Clearing the events
        // at the end drops the messages of the preparation, so a test sees just its own.
        output.CalcMeanSEButtonClick();
        output.AnnotColsCBChange(annot("tissue"));
        output.DetermineUniqueTissuesButtonClick();
        page().ExperimentEdit.text = "Exp";
        output.DyeStrCBChange(2);
        ui.events.clear();
    }

    RdmlOutputHandlers output{form};
};

// One click picks the columns, fills the amplicon table, appends CqCorr and then runs the checks,
// which stop at the missing tissue and bring the user to the page where it is chosen.
TEST_F(RdmlOutputPageTest, EfficienciesFindTheirColumnsAndThenCheckTheTissues) {
    output.CalcMeanSEButtonClick();
    EXPECT_EQ(page().AmpliconColCB.text(), "Amplicon");
    EXPECT_EQ(page().TQCorrColCB.text(), "r_N0");
    const DataTable& amplicons = form.model.amplicon_table;
    // Row 0 holds the headers, so three rows mean the two amplicons A and B, although A has two
    // different mean efficiencies in the data.
    ASSERT_EQ(amplicons.row_count(), 3);
    EXPECT_EQ(amplicons.cell(1, 2), "B");
    EXPECT_EQ(amplicons.cell(4, 2), "1");
    const DataTable& table = form.model.data_table;
    EXPECT_EQ(table.header(table.col_count() - 1), "CqCorr");
    EXPECT_EQ(texts("message"),
              (std::vector<std::string>{"At least one tissue identifier has to be selected."}));
    EXPECT_EQ(form.pages.PageControl_data.active, page_rdml);
    EXPECT_EQ(page().RDMLPageControl.active, rdml_page_tissues);
    EXPECT_EQ(page().TissuePageControl.active, tissue_page_columns);
}

TEST_F(RdmlOutputPageTest, EfficienciesWithoutTheirColumnsChangeNothing) {
    // Overwriting a header in row 0 and refilling the boxes leaves the handler without one of its
    // columns. It has to refuse before it changes anything, hence the checks that no CqCorr was
    // appended and that the amplicon table is still empty.
    form.model.data_table.set_cell(4, 0, "indiv");
    form.update_comboboxes(true);
    const int columns = form.model.data_table.col_count();
    output.CalcMeanSEButtonClick();
    EXPECT_EQ(texts("message"), (std::vector<std::string>{"Please choose the correct column(s)"}));
    EXPECT_EQ(form.model.data_table.col_count(), columns);
    EXPECT_EQ(form.model.amplicon_table.row_count(), 0);
}

TEST_F(RdmlOutputPageTest, AnnotationColumnsWithPointsAreAskedFor) {
    // No with an empty list: nothing is added and the box shows its first entry.
    ui.answers = {false};
    // The scripted answers are used up one per question, in order.
    output.AnnotColsCBChange(annot("dose"));
    EXPECT_EQ(texts("question"),
              (std::vector<std::string>{
                  "dose contains (decimal) points. Do you still want to use this variable ?"}));
    EXPECT_TRUE(page().AnnotationsLB.lines().empty());
    EXPECT_EQ(page().AnnotColsCB.item_index(), 0);

    output.AnnotColsCBChange(annot("tissue"));  // no question
    EXPECT_EQ(texts("question").size(), 1u);
    EXPECT_EQ(page().AnnotationLabel.caption, "annotation:");
    // No with a list: the box shows its last name again.
    ui.answers = {false, true};
    // This call takes the first answer, no, and the identical call further down takes the second,
    // yes. Only the second may add "dose" to the list.
    output.AnnotColsCBChange(annot("dose"));
    EXPECT_EQ(page().AnnotColsCB.text(), "tissue");
    output.AnnotColsCBChange(annot("dose"));
    EXPECT_EQ(page().AnnotationsLB.lines(), (std::vector<std::string>{"tissue", "dose"}));
    // The caption follows the number of names: one gives "annotation:", two give "combined
    // annotation:", and removing one turns it back.
    EXPECT_EQ(page().AnnotationLabel.caption, "combined annotation:");

    // Removing the selected names.
    page().AnnotationsLB.select({1});
    // Selection is by position, so index 1 is "dose". Afterwards the box shows the last name left,
    // or its first entry once the list is empty.
    output.RemoveAnnotVarButtonClick();
    EXPECT_EQ(page().AnnotationsLB.lines(), (std::vector<std::string>{"tissue"}));
    EXPECT_EQ(page().AnnotationLabel.caption, "annotation:");
    EXPECT_EQ(page().AnnotColsCB.text(), "tissue");
    page().AnnotationsLB.select({0});
    output.RemoveAnnotVarButtonClick();
    EXPECT_TRUE(page().AnnotationsLB.lines().empty());
    EXPECT_EQ(page().AnnotColsCB.item_index(), 0);
}

// The checks stop at the first failure, so each choice made brings up the next message. Chemistry
// is asked for while the name is empty too, and yet only one message appears.
TEST_F(RdmlOutputPageTest, ChecksLeadThroughTheMissingChoicesAndOfferTheOutput) {
    output.CalcMeanSEButtonClick();
    output.AnnotColsCBChange(annot("tissue"));
    ui.events.clear();
    output.DetermineUniqueTissuesButtonClick();
    // A header row plus one row each for liver and heart: the five data rows hold just two
    // different tissues.
    EXPECT_EQ(form.model.tissue_table.row_count(), 3);
    EXPECT_EQ(texts("message"), (std::vector<std::string>{"Please choose monitoring chemistry."}));
    EXPECT_EQ(page().RDMLPageControl.active, rdml_page_export);

    output.DyeStrCBChange(1);
    EXPECT_EQ(texts("message").back(), "Please give experiment name.");
    // An index of -1 is a radio group without a selection. The name is still empty here, yet the
    // version is what gets reported.
    output.RDMLversionRGClick(-1);
    EXPECT_EQ(texts("message").back(), "Please choose RDML version (1.2 is recommended).");
    EXPECT_FALSE(page().CreateRDMLFileButton.visible);

    page().ExperimentEdit.text = "Exp";
    ui.events.clear();
    output.RDMLversionRGClick(kRdmlVersion12);
    // Checks started by making a choice pass silently; the sign of success is that the create
    // button and both menu entries appear and the check button goes.
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(page().CreateRDMLFileButton.visible);
    EXPECT_TRUE(form.menu.SavetoRDML111.visible);
    EXPECT_TRUE(form.menu.SavetoRDML121.visible);
    EXPECT_FALSE(page().CheckRDMLPreparationButton.visible);

    // A later failing check does not hide the output again.
    page().ExperimentEdit.text.clear();
    output.PrepareforRDMLOutput1Click();
    EXPECT_EQ(texts("message").back(), "Please give experiment name.");
    EXPECT_TRUE(page().CreateRDMLFileButton.visible);

    // Asked for by "Check RDML Preparation" (or the menu), the checks say that they
    // passed, in a box and in the status bar; a failure says only what failed.
    ui.events.clear();
    form.status.clear();
    output.CheckRDMLPreparationButtonClick();
    EXPECT_EQ(texts("message"), (std::vector<std::string>{"Please give experiment name."}));
    // The status was emptied before the click, so this shows that a failed check writes nothing
    // there.
    EXPECT_EQ(form.status, "");
    page().ExperimentEdit.text = "Exp";
    ui.events.clear();
    output.CheckRDMLPreparationButtonClick();
    EXPECT_EQ(texts("message"), (std::vector<std::string>{kRdmlChecksPassed}));
    EXPECT_EQ(form.status, kRdmlChecksPassed);
}

// Writes the same data once per version and compares what differs in the files. Each file is read
// back from disk, so the archive is tested together with its contents.
TEST_F(RdmlOutputPageTest, CreateWritesTheChosenVersion) {
    prepare();
    const ScratchFolderPath folder;
    // Version 1.1 comes last because the check after the loop looks at the tissue table as that
    // save leaves it.
    for (int version : {kRdmlVersion12, kRdmlVersion11}) {
        const std::string file = folder.file(version == kRdmlVersion12 ? "a.rdml" : "b.rdml");
        ui.files = {file};
        // The version has to be chosen before the click, since the create button takes it from the
        // page, unlike the two menu commands, which each stand for one version.
        output.RDMLversionRGClick(version);
        output.CreateRDMLFileButtonClick();
        const RdmlDocument written = document_in(file);
        // The status bar names the file and offers its folder.
        EXPECT_EQ(form.status, "written: " + file);
        EXPECT_EQ(form.written_file(), file);
        EXPECT_EQ(written.root().attribute("version"), version == kRdmlVersion12 ? "1.2" : "1.1");
        // prepare() chose entry 2 of the chemistry box, and this is the id written for it.
        EXPECT_EQ(written.root().items("dye").item(0).attribute("id"), "Hydrolysis Probe");
        // The first sample is identified by the number 1 in a 1.2 file but by its composed tissue
        // name in a 1.1 file.
        EXPECT_EQ(written.root().items("sample").item(0).attribute("id"),
                  version == kRdmlVersion12 ? "1" : "liver");
    }
    // The 1.1 save shows the composed names in the tissue table.
    EXPECT_EQ(form.model.tissue_table.column(0),
              (std::vector<std::string>{"ID", "liver", "heart"}));
    // Cancelling the dialog writes nothing; once the status bar tells of something else,
    // no folder is offered.
    ui.files.clear();
    // An empty file list plays the cancelled dialog. The folder must still hold just the two files
    // from the loop.
    output.SavetoRDML121Click();
    EXPECT_EQ(folder.count(), 2);
    form.report_read({read_as_text("plate.rdml", 1, 1)});
    EXPECT_EQ(form.written_file(), "");
}

TEST_F(RdmlOutputPageTest, SaveShowsItsProgressWindowAndReleasesItOnEveryPath) {
    prepare();
    std::vector<std::string> seen;
    // A null caption is the signal to release the window, so it is recorded as a word of its own
    // instead of being turned into a string.
    output.progress = [&](const char* caption, int position, int count) {
        seen.push_back(caption ? std::string(caption) + " " + std::to_string(position) + "/" +
                                     std::to_string(count)
                               : "released");
    };
    const ScratchFolderPath folder;
    ui.files = {folder.file("a.rdml")};
    output.SavetoRDML111Click();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "Preparing RDML 1.1 0/0");
    // The call before the release shows the full count: the data have five rows and the last
    // position is 5 of 5.
    EXPECT_EQ(seen[seen.size() - 2], "Preparing RDML 1.1 5/5");
    EXPECT_EQ(seen.back(), "released");

    seen.clear();
    // Text where a number is needed makes the save throw partway. The progress window must be
    // released during the unwinding too, and the count of 1 shows that b.rdml was not left behind.
    form.model.amplicon_table.set_cell(5, 1, "x");
    ui.files = {folder.file("b.rdml")};
    EXPECT_THROW(output.SavetoRDML121Click(), ConversionError);
    EXPECT_EQ(seen.back(), "released");
    EXPECT_EQ(folder.count(), 1);
}

// The suggestion depends on where the data came from. A workbook path keeps its name and changes
// its extension, RDML data give the folder of the last file with a bare ".rdml" for the user to
// complete, and with neither source the suggestion is empty.
TEST_F(RdmlOutputPageTest, TheSaveDialogOffersAFileBesideTheData) {
    form.datafromexcel = true;
    output.active_workbook_file = [] { return std::string("/data/plates.xlsx"); };
    EXPECT_EQ(output.suggested_file(), "/data/plates.rdml");
    form.datafromexcel = false;
    form.datafromrdml = true;
    page().last_rdml_file = "/runs/plate2.rdml";
    EXPECT_EQ(output.suggested_file(), "/runs/.rdml");
    form.datafromrdml = false;
    EXPECT_EQ(output.suggested_file(), "");
}

TEST_F(RdmlOutputPageTest, ChangingTheAnnotationRemovesOneTissueColumn) {
    output.AnnotColsCBChange(annot("tissue"));
    output.DetermineUniqueTissuesButtonClick();
    // Determining the tissues twice leaves more than one tissueID column in the table, which is
    // what makes the removal of exactly one visible below.
    output.DetermineUniqueTissuesButtonClick();
    // Switched off by hand so that the checks at the end prove the handler enables them again.
    page().AnnotColsCB.enabled = false;
    page().RemoveAnnotVarButton.enabled = false;
    page().DetermineUniqueTissuesButton.enabled = false;
    const int columns = form.model.data_table.col_count();
    output.ChangeTissueAnnotsButtonClick();
    EXPECT_EQ(form.model.data_table.col_count(), columns - 1);
    // The table now has columns - 1 columns, so its last index is columns - 2, and a tissueID
    // column is still found there.
    EXPECT_EQ(form.model.data_table.header(columns - 2), "tissueID");
    EXPECT_TRUE(page().AnnotColsCB.enabled);
    EXPECT_TRUE(page().RemoveAnnotVarButton.enabled);
    EXPECT_TRUE(page().DetermineUniqueTissuesButton.enabled);
}

// Workbook data of two plates from the correction through efficiencies, tissues and
// checks to an RDML file, as a newcomer takes them.
TEST_F(FormTest, WorkbookDataGoFromTheCorrectionToAnRdmlFile) {
    load({{"plate", "Amplicon", "tissue", "mean_PCR_eff", "indiv_PCR_eff", "N0"},
          {"1", "A", "liver", "1.90", "1.88", "0.001"},
          {"1", "A", "heart", "1.90", "1.92", "0.002"},
          {"2", "A", "liver", "1.94", "1.93", "0.004"},
          {"2", "A", "heart", "1.94", "1.95", "0.008"}});
    form.datafromexcel = true;
    apply_event(form, InterfaceEvent::read_from_workbook);
    RdmlOutputHandlers output{form};
    DefinitionPage& d = form.definition;
    // The plate is the session to correct for, amplicon and tissue are the conditions, and N0 is
    // the value. The result is expected in a new last column named r_N0.
    d.sessionchoiceChange(entry(d.sessionchoice, "plate"));
    d.conditchoiceChange(entry(d.conditchoice, "Amplicon"));
    d.conditchoiceChange(entry(d.conditchoice, "tissue"));
    d.valuechoiceChange(entry(d.valuechoice, "N0"));
    ui.events.clear();
    form.calcbutClick();
    ASSERT_EQ(form.model.data_table.find_header("r_N0"), form.model.data_table.col_count() - 1);
    // The correction appended the condition other than "Amplicon" to the annotation list.
    EXPECT_EQ(form.rdml_page.AnnotationsLB.lines(), std::vector<std::string>{"tissue"});

    output.CalcMeanSEButtonClick();
    EXPECT_EQ(texts("message"),
              (std::vector<std::string>{"At least one tissue identifier has to be selected."}));
    output.DetermineUniqueTissuesButtonClick();
    EXPECT_EQ(texts("message").back(), "Please choose monitoring chemistry.");
    form.rdml_page.ExperimentEdit.text = "Two plates";
    ui.events.clear();
    output.DyeStrCBChange(0);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(ui.events.empty()) << ui.events.front().text;
    ASSERT_TRUE(form.rdml_page.CreateRDMLFileButton.visible);

    const ScratchFolderPath folder;
    ui.files = {folder.file("plates.rdml")};
    output.CreateRDMLFileButtonClick();
    const RdmlDocument written = document_in(folder.file("plates.rdml"));
    const RdmlList targets = written.root().items("target");
    // Both plates measure amplicon A, so they share one target. Its efficiency combines the
    // plates: (1.90 + 1.94) / 2 = 1.92, and the four individual values also average 1.92.
    ASSERT_EQ(targets.count(), 1u);
    EXPECT_EQ(targets.item(0).child_text("amplificationEfficiency"), "1.92");
    EXPECT_EQ(written.root().items("sample").count(), 2u);
    const RdmlList reacts = written.root().child("experiment").child("run").items("react");
    ASSERT_EQ(reacts.count(), 4u);
    // Every reaction's cq is its CqCorr to single precision.
    const DataTable& table = form.model.data_table;
    const int cq = table.find_header("CqCorr");
    // Table rows start at 1 below the header while reactions count from 0, so row r belongs to
    // reaction r - 1.
    for (int r = 1; r <= 4; ++r) {
        EXPECT_NEAR(
            text_to_float(reacts.item(static_cast<size_t>(r - 1)).child("data").child_text("cq")),
            text_to_float(table.cell(cq, r)), 1e-5)
            << r;
    }
}

// The example plates read from RDML, corrected and written again.
class RdmlRoadTest : public FormTest {
  protected:
    static std::string example(const char* name) {
        const char* root = std::getenv("VELMORA_SOURCE_DIR");
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. The test
        // therefore goes on, and the fallback to "." keeps a null pointer out of the path.
        EXPECT_NE(root, nullptr) << "VELMORA_SOURCE_DIR names the source tree";
        return (fs::path(root ? root : ".") / "examples" / "rdml" / name).string();
    }

    // Both handler objects work on the same form, so what the first reads is what the second
    // writes.
    RdmlHandlers rdml{form};
    RdmlOutputHandlers output{form};
};

TEST_F(RdmlRoadTest, ExamplePlatesAreReadCorrectedAndWritten) {
    ui.files = {example("plate1.rdml"), example("plate2.rdml")};
    // Each click reads one of the scripted files, and the second plate joins the first.
    rdml.ReadRDMLData1Click();
    rdml.ReadRDMLData1Click();
    // Reading runs no output checks, so it shows no warning.
    EXPECT_TRUE(texts("message").empty()) << texts("message").front();
    EXPECT_FALSE(form.rdml_page.CreateRDMLFileButton.visible);

    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "tissueID"));
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "ampliconID"));
    ui.events.clear();
    // The correction ends in the output checks. Chemistry, version and name are not set in this
    // test, so the button can appear only if reading the plates supplied them.
    form.calcbutClick();
    ASSERT_TRUE(form.rdml_page.CreateRDMLFileButton.visible);

    const ScratchFolderPath folder;
    const std::string file = folder.file("combined.rdml");
    ui.files = {file};
    output.CreateRDMLFileButtonClick();
    ASSERT_FALSE(ui.events.empty());
    // The save dialog is the last event, so nothing was reported after it. Its suggestion is the
    // folder of the plate read last plus a bare ".rdml".
    EXPECT_EQ(ui.events.back().what, "save");
    EXPECT_EQ(ui.events.back().text,
              "RDML files (*.rdml)|*.rdml|" +
                  (fs::path(example("plate2.rdml")).parent_path() / ".rdml").string());
    const RdmlDocument written = document_in(file);
    const RdmlElement run = written.root().child("experiment").child("run");
    EXPECT_EQ(written.root().child("experiment").attribute("id"),
              form.rdml_page.ExperimentEdit.text);
    EXPECT_EQ(written.root().items("dye").item(0).attribute("id"), "DNA binding Dye");
    // One reaction is written per data row and one sample per row of the tissue table, so no
    // reading is dropped or doubled on the way.
    EXPECT_EQ(run.items("react").count(), static_cast<size_t>(form.model.data_table.data_rows()));
    EXPECT_EQ(written.root().items("sample").count(),
              static_cast<size_t>(form.model.tissue_table.data_rows()));
}

TEST_F(RdmlRoadTest, ThePlatesNameTheirExperimentOnceAndAnEmptyNameIsRefused) {
    ui.files = {example("plate1.rdml"), example("plate2.rdml"), example("plate3.rdml")};
    for (int k = 0; k < 3; ++k) rdml.ReadRDMLData1Click();
    // Three plates of one experiment: its name once, not joined three times.
    EXPECT_EQ(form.rdml_page.ExperimentEdit.text, "Example experiment");
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "tissueID"));
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "ampliconID"));
    form.calcbutClick();
    ASSERT_TRUE(form.rdml_page.CreateRDMLFileButton.visible);

    // A name cleared after the checks passed writes no experiment without an id.
    const ScratchFolderPath folder;
    const std::string file = folder.file("named.rdml");
    // A name of blanks counts as empty.
    for (const char* name : {"", "   "}) {
        form.rdml_page.ExperimentEdit.text = name;
        // Starting from another page proves that the refusal itself leads the user to the export
        // page.
        form.rdml_page.RDMLPageControl.activate(rdml_page_efficiency);
        ui.events.clear();
        // A file name is ready in case the dialog opens, so the missing save event and the missing
        // file both show that the refusal comes first.
        ui.files = {file};
        output.CreateRDMLFileButtonClick();
        EXPECT_EQ(texts("message"), std::vector<std::string>{"Please give experiment name."})
            << '"' << name << '"';
        EXPECT_EQ(texts("save"), std::vector<std::string>{});
        EXPECT_EQ(form.rdml_page.RDMLPageControl.active, rdml_page_export);
        EXPECT_FALSE(fs::exists(file));
    }
    form.rdml_page.ExperimentEdit.text = "  Liver study ";
    // The scripted file is still waiting, because the refused clicks opened no dialog. The id is
    // written without the surrounding blanks.
    output.CreateRDMLFileButtonClick();
    EXPECT_EQ(document_in(file).root().child("experiment").attribute("id"), "Liver study");
}

}  // namespace
}  // namespace velmora::testing
