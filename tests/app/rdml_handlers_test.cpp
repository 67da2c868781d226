/*
 * Drives the RDML handlers through a form and a scripted user interface, from choosing files to
 * the corrected Cq after a calculation. Most tests write small RDML documents as text, pack them
 * into archives in a temporary folder and queue the paths as the answer to the open dialog.
 * Reading them fills the form's data table, and the tests look at the table, the controls, the
 * messages and the status text. The first file starts the table and later ones join it as further
 * runs, so the order of imports matters. The decimal separator is program-wide and must be
 * restored after each read.
 */
#include "app/rdml_handlers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../rdml/rdml_fixture_text.h"
#include "../rdmlprep/curve_generator.h"
#include "app/recent_files.h"
#include "engine/number_text.h"
#include "form_fixture.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_import.h"
#include "shell/settings_store.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Cq and quantity are kept as text so that a test can plant a decimal comma or an unreadable
// number.
struct Reaction {
    std::string sample, target, cq, quant;
};

// An RDML document: two samples annotated with tissue and time, targets A and B, and
// the reactions of the first run.
std::string document(const std::string& experiment, const std::string& dye,
                     const std::vector<Reaction>& reactions, const std::string& version = "1.2",
                     const std::string& efficiency_a = "1.9") {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdml xmlns=\"http://www.rdml.org\" "
        "version=\"" +
        version + "\">\n<dye id=\"" + dye + "\"/>\n";
    for (const auto& [id, tissue] : {std::pair{"S1", "liver"}, std::pair{"S2", "heart"}}) {
        text += std::string("<sample id=\"") + id +
                "\"><annotation><property>tissue</property><value>" + tissue +
                "</value></annotation><annotation><property>time</property><value>1</value>"
                "</annotation></sample>\n";
    }
    // The efficiency of A is inserted as given, be it "1.9", "1,9" or nothing; the 2 of B reads
    // the same with either separator.
    text += "<target id=\"A\"><amplificationEfficiency>" + efficiency_a +
            "</amplificationEfficiency><amplificationEfficiencySE>0</amplificationEfficiencySE>"
            "</target>\n<target id=\"B\"><amplificationEfficiency>2</amplificationEfficiency>"
            "<amplificationEfficiencySE>0</amplificationEfficiencySE></target>\n";
    text += "<experiment id=\"" + experiment + "\"><run id=\"Plate\">\n";
    for (size_t i = 0; i < reactions.size(); ++i) {
        const Reaction& r = reactions[i];
        // Reactions are numbered from 1, so the entry at index 1 is the Reaction 2 of an error
        // message.
        text += "<react id=\"" + std::to_string(i + 1) + "\"><sample id=\"" + r.sample +
                "\"/><data><tar id=\"" + r.target + "\"/>";
        if (!r.cq.empty()) text += "<cq>" + r.cq + "</cq>";
        text += "<quantFluor>" + r.quant + "</quantFluor></data></react>\n";
    }
    return text + "</run></experiment>\n</rdml>\n";
}

// Cq values have two digits before the point, which the tests that swap the point for a comma at
// index 2 rely on. The second plate repeats the first one cycle later, as 20.5 becomes 21.5.
const std::vector<Reaction> kPlate1 = {
    {"S1", "A", "20.5", "100"}, {"S2", "A", "22.25", "100"}, {"S1", "B", "18.5", "100"}};
const std::vector<Reaction> kPlate2 = {
    {"S1", "A", "21.5", "100"}, {"S2", "A", "23.25", "100"}, {"S1", "B", "19.5", "100"}};

class RdmlHandlersTest : public FormTest {
  protected:
    RdmlHandlersTest() {
        // mkdtemp writes the folder's name over the Xs, so the pattern has to be a writable array.
        char pattern[] = "/tmp/velmora-rdml-app-XXXXXX";
        folder = mkdtemp(pattern);
        // A program-wide setting that a previous test may have changed, so each test starts from
        // the point.
        set_decimal_separator('.');
        rdml.progress = [this](const TRDML12* reader) {
            // A null reader marks the end of reading and is logged as -1; the separator is noted
            // while a reader is still there, because it is restored later.
            progress_calls.push_back(reader ? reader->progress_position() : -1);
            if (reader) separator_while_reading = decimal_separator();
        };
    }
    ~RdmlHandlersTest() override { fs::remove_all(folder); }

    // An .rdml archive holding `xml` as its document.
    std::string archive(const std::string& name, const std::string& xml) {
        const std::string xml_file = (folder / (name + ".xml")).string();
        // The temporary stream closes at the end of this statement, so the XML is complete on disk
        // before it is packed.
        std::ofstream(xml_file, std::ios::binary) << xml;
        const std::string rdml_file = (folder / (name + ".rdml")).string();
        AddXMLToRDML(rdml_file, xml_file);
        return rdml_file;
    }

    // Imports `file` as the user's choice in the open dialog.
    void import(const std::string& file) {
        // The scripted interface hands out queued files one dialog at a time; with none queued the
        // dialog counts as cancelled.
        ui.files.push_back(file);
        rdml.ReadRDMLData1Click();
    }

    // Entry 0 of a column is its header, so data start at 1. A missing header fails the test, and
    // column 0 is returned to keep the reference valid.
    const TextColumn& column(const std::string& header) const {
        const int c = form.model.data_table.find_header(header);
        EXPECT_GE(c, 0) << header;
        return form.model.data_table.column(c < 0 ? 0 : c);
    }

    fs::path folder;
    // Initialised after the form of the base class and destroyed before it, since the handlers
    // hook into that form.
    RdmlHandlers rdml{form};
    std::vector<int> progress_calls;
    char separator_while_reading = 0;
};

// Menu items and controls after every successful import.
void expect_controls_after_import(const Tmainform& form) {
    const MainMenu& menu = form.menu;
    EXPECT_TRUE(menu.AddDataFromRDML1.visible);
    // Reading a first file gives way to adding one; SavetoRDML121 comes back once a calculation
    // has been made.
    for (const MenuItemState* item :
         {&menu.ReadRDMLData1, &menu.AdddatafromExcel1, &menu.ReaddatafromExcel1,
          &menu.PrepareforRDMLOutput1, &menu.SavetoRDML121, &menu.SavetoRDML111}) {
        EXPECT_FALSE(item->visible) << item->caption;
    }
    const RdmlPage& page = form.rdml_page;
    EXPECT_FALSE(page.CreateRDMLFileButton.visible);
    EXPECT_FALSE(page.CalculateAfterRDMLInputButton.visible);
    EXPECT_FALSE(page.DetermineUniqueTissuesButton.enabled);
    EXPECT_FALSE(page.RemoveAnnotVarButton.enabled);
    EXPECT_FALSE(page.ChangeTissueAnnotsButton.enabled);
    EXPECT_FALSE(page.AnnotColsCB.enabled);
    EXPECT_FALSE(page.MeanCalcListBoxesPanel.visible);
    EXPECT_FALSE(page.CalcMeanSEButton.visible);
    EXPECT_TRUE(form.pages.PageControl_data.pages[page_rdml].visible);
    EXPECT_TRUE(form.pages.inputgrid_view.visible);
    EXPECT_TRUE(form.datafromrdml);
    EXPECT_FALSE(form.datafromexcel);
    EXPECT_FALSE(form.firstrdmlread);
}

TEST_F(RdmlHandlersTest, ReadsAFirstFileWithItsSeparator) {
    std::vector<Reaction> plate = kPlate1;
    // Index 2 is the point in "20.5", which becomes "20,5"; the efficiency gets its comma below,
    // so the file uses one separator throughout.
    for (Reaction& reaction : plate) reaction.cq.replace(2, 1, ",");
    import(archive("one", document("Exp A", "hydrolysis probe", plate, "1.2", "1,9")));

    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(texts("message").empty()) << texts("message").front();
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].what, "open");
    EXPECT_EQ(ui.events[0].text, "RDML files (*.rdml)|*.rdml");
    expect_controls_after_import(form);
    EXPECT_EQ(form.runcounter, 1);

    EXPECT_EQ(form.model.data_table.col_count(), 11);
    // Read with the file's comma, written with the program's point.
    EXPECT_EQ(column("Cq")[1], "20.5");
    EXPECT_EQ(column("Mean PCR E")[1], "1.9");
    EXPECT_EQ(column("tissueID"), (std::vector<std::string>{"tissueID", "1", "2", "1"}));
    EXPECT_EQ(form.rdml_page.AnnotationsLB.lines(), (std::vector<std::string>{"tissue", "time"}));
    EXPECT_EQ(form.rdml_page.ExperimentEdit.text, "Exp A");
    EXPECT_EQ(form.rdml_page.DyeStrCB.text(), "Hydrolysis Probe");
    EXPECT_EQ(form.model.amplicon_table.row_count(), 3);

    // The session and value choices are reset as after every read.
    EXPECT_EQ(form.definition.sessionchoice.item_index(), -1);
    EXPECT_EQ(form.model.sessioncolumn, 0);
    EXPECT_FALSE(form.definition.choose_calc_button.enabled);

    // The separator of the file held while reading, and is restored afterwards.
    EXPECT_EQ(separator_while_reading, ',');
    EXPECT_EQ(decimal_separator(), '.');
    EXPECT_EQ(progress_calls.front(), 0);
    // The plate has three reactions, and the last report before the closing -1 stands at 3.
    EXPECT_EQ(progress_calls[progress_calls.size() - 2], 3);
    EXPECT_EQ(progress_calls.back(), -1);
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(ui.busy_shown, 1);
}

TEST_F(RdmlHandlersTest, AddsASecondFileAsARun) {
    const std::string one = archive("one", document("Exp A", "FAM", kPlate1));
    const std::string two = archive("two", document("Exp B", "LUX primer", kPlate2));
    import(one);
    import(two);
    // The report names the files the table came from.
    EXPECT_EQ(form.input_files, (std::vector<std::string>{one, two}));

    ASSERT_TRUE(texts("message").empty()) << texts("message").front();
    expect_controls_after_import(form);
    EXPECT_EQ(form.runcounter, 2);
    EXPECT_EQ(column("Run"), (std::vector<std::string>{"Run", "1", "1", "1", "2", "2", "2"}));
    // The Run column stands at index 2, the first after the two columns that an empty table has
    // too.
    EXPECT_EQ(form.model.data_table.header(2), "Run");

    const DefinitionPage& definition = form.definition;
    // With two runs in the table the session and the value are chosen by the import, so a
    // calculation is possible at once; after a single file the session was left open.
    EXPECT_EQ(definition.sessionchoice.text(), "Run");
    EXPECT_EQ(form.model.sessioncolumn, 2);
    EXPECT_EQ(definition.valuechoice.text(), "N0");
    EXPECT_EQ(form.model.valuecolumn, form.model.data_table.find_header("N0"));
    EXPECT_TRUE(definition.choose_calc_button.enabled);
    EXPECT_EQ(form.rdml_page.ExperimentEdit.text, "Exp A;  Exp B");
    EXPECT_EQ(form.rdml_page.DyeStrCB.text(), "LUX primer");

    EXPECT_EQ(form.status, "two.rdml read as run 2; 2 runs, 6 cases");

    import(archive("three", document("Exp C", "ROX", kPlate2)));
    EXPECT_EQ(form.rdml_page.ExperimentEdit.text, "Exp A;  Exp B;  Exp C");
    // After a file with ROX the choice reads Unknown instead of keeping the earlier dye.
    EXPECT_EQ(form.rdml_page.DyeStrCB.text(), "Unknown");
    EXPECT_EQ(column("Run").back(), "3");
    // The search starts at column 3, behind the Run column at 2: a third file must extend that
    // column, not bring another.
    EXPECT_EQ(form.model.data_table.find_header("Run", 3), -1);
}

TEST_F(RdmlHandlersTest, AFileOfSeveralRunsIsReadAsItsRuns) {
    // Two runs, no efficiency of B and no curves: the efficiency is asked for once.
    std::string text = document("Exp", "FAM", kPlate1, "1.1");
    // The inserted text first closes the run Plate and then opens Second; the closing tag already
    // in the document ends the new run.
    const size_t end = text.find("</run>");
    text.insert(end,
                "</run><run id=\"Second\"><react id=\"1\"><sample id=\"S1\"/><data>"
                "<tar id=\"B\"/><cq>19.5</cq><quantFluor>100</quantFluor></data></react>");
    // Only the efficiency of B goes; its standard error stays. A keeps 1.9, so B is the one target
    // that needs the answer of 1.8.
    const size_t b = text.find("<amplificationEfficiency>2</amplificationEfficiency>");
    text.erase(b, std::string("<amplificationEfficiency>2</amplificationEfficiency>").size());
    int asked = 0;
    rdml.ask_efficiency = [&asked]() -> std::optional<double> {
        ++asked;
        return 1.8;
    };
    import(archive("runs", text));
    // B lacks its efficiency in both runs, yet one answer serves the whole file.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form.runcounter, 2);
    EXPECT_EQ(column("Run"), (std::vector<std::string>{"Run", "1", "1", "1", "2"}));
    EXPECT_EQ(form.definition.sessionchoice.text(), "Run");
    EXPECT_EQ(form.definition.valuechoice.text(), "N0");
    // N0 follows as quantity / efficiency ^ Cq, here 100 / 1.8 ^ 19.5 for the single reaction of
    // the second run.
    EXPECT_NEAR(std::stod(std::string(column("N0").back())), 100 / std::pow(1.8, 19.5), 1e-9);
    const std::vector<std::string> messages = texts("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Read RDML 1.1: 2 runs, 4 reactions, 2 targets.\n2 targets in runs without "
              "efficiency or curves: read with the efficiency 1.8.");
}

// The window keeps the analysed curves of every file read for the picture "Curves", and
// what the analyses found for the report; a new table starts them afresh.
TEST_F(RdmlHandlersTest, AnalysedCurvesAreKeptForThePicturesUntilANewAnalysis) {
    // A fixed seed repeats the same noise whenever the test runs. The generator is shared by
    // reference, so the three files get different curves.
    std::mt19937_64 random(8);
    const auto planted_file = [&](const std::string& name) {
        FixtureDocument document;
        document.targets = {{"A", "", ""}};
        document.samples = {{"S1", ""}};
        FixtureRun plate{"E", "P", {}};
        for (int k = 0; k < 6; ++k) {
            PlantedCurve truth;
            truth.noise = 0.001;
            // Each reaction starts with half the amount of the one before, from 0.001 at k = 0
            // down to 0.00003125 at k = 5.
            truth.n0 = 1e-3 * std::pow(0.5, k);
            plate.reactions.push_back(
                {std::to_string(k + 1), "S1", {{"A", "", "", generate_curve(truth, random)}}});
        }
        document.runs = {plate};
        return archive(name, rdml_text(document));
    };
    import(planted_file("first"));
    ASSERT_EQ(form.curve_record.curves.size(), 1u);
    const AnalysedCurves& first = form.curve_record.curves[0];
    EXPECT_EQ(first.target, "A");
    EXPECT_EQ(first.run, "");
    ASSERT_EQ(first.curves.size(), 6u);
    EXPECT_EQ(first.curves[0].cycles.size(), 40u);
    // The names are those of the rows the curves belong to.
    const TextColumn& names = column("name");
    // The header at entry 0 is skipped; the six names left must match the curves one to one.
    EXPECT_EQ(first.names, (std::vector<std::string>(names.begin() + 1, names.end())));
    EXPECT_EQ(form.curve_record.totals.analysed_reactions, 6);

    import(planted_file("second"));
    ASSERT_EQ(form.curve_record.curves.size(), 2u);
    // A later file labels its curves with the run it became, while those of the first file have no
    // run name.
    EXPECT_EQ(form.curve_record.curves[1].run, "run 2");
    // Target A is counted once per file, which makes two, and six reactions each make twelve.
    EXPECT_EQ(form.curve_record.totals.analysed_targets, 2);
    EXPECT_EQ(form.curve_record.totals.analysed_reactions, 12);

    form.NewAnalysis1Click();
    EXPECT_TRUE(form.curve_record.curves.empty());
    EXPECT_EQ(form.curve_record.totals.analysed_targets, 0);
    import(planted_file("third"));
    EXPECT_EQ(form.curve_record.curves.size(), 1u);
}

TEST_F(RdmlHandlersTest, TheCurveChoiceIsKeptInTheSettings) {
    MemorySettings settings;
    rdml.load_curves(settings);
    EXPECT_EQ(rdml.curves(), CurveChoice::when_missing);
    rdml.choose_curves(CurveChoice::never, settings);
    EXPECT_EQ(settings.values[RdmlHandlers::curves_setting_key], "never");
    // A second object has no memory of the choice, so getting never back proves that it came from
    // the settings.
    RdmlHandlers again(form);
    again.load_curves(settings);
    EXPECT_EQ(again.curves(), CurveChoice::never);
    // An unknown word brings back the default and does not leave the previous never in place.
    settings.values[RdmlHandlers::curves_setting_key] = "sometimes";
    again.load_curves(settings);
    EXPECT_EQ(again.curves(), CurveChoice::when_missing);
    EXPECT_EQ(RdmlHandlers::curve_choice_captions(),
              (std::vector<std::string>{"when values are missing", "always", "never"}));
}

// The open dialog takes several files; they are read in the order chosen, the first
// starting the table, and the status bar says which run each became. A file refused on
// the way does not keep the others out.
TEST_F(RdmlHandlersTest, SeveralFilesChosenAtOnceAreAllRead) {
    MemorySettings settings;
    RecentFiles recent(settings);
    form.recent_files = &recent;
    const std::string one = archive("one", document("Exp A", "FAM", kPlate1));
    const std::string two = archive("two", document("Exp B", "FAM", kPlate2));
    const std::string damaged = (folder / "damaged.rdml").string();
    std::ofstream(damaged) << "no archive";
    ui.file_lists.push_back({one, damaged, two});
    rdml.ReadRDMLData1Click();

    ASSERT_FALSE(ui.events.empty());
    EXPECT_EQ(ui.events[0].what, "open");
    EXPECT_FALSE(texts("message").empty());  // the damaged file's refusal
    EXPECT_TRUE(texts("question").empty());
    // The refused file uses up no run number: two.rdml becomes run 2, not 3.
    EXPECT_EQ(form.runcounter, 2);
    EXPECT_EQ(column("Run"), (std::vector<std::string>{"Run", "1", "1", "1", "2", "2", "2"}));
    EXPECT_EQ(form.input_files, (std::vector<std::string>{one, two}));
    EXPECT_EQ(form.status, "one.rdml read as run 1, two.rdml read as run 2; 2 runs, 6 cases");
    // The latest file comes first, and the damaged one is not remembered.
    EXPECT_EQ(recent.files(), (std::vector<std::string>{two, one}));

    // While the table holds workbook data, which hide both RDML items, files named
    // outside the dialog (dropped, for instance) are not read into it.
    form.menu.ReadRDMLData1.visible = false;
    form.menu.AddDataFromRDML1.visible = false;
    ui.events.clear();
    rdml.read_files({one});
    EXPECT_EQ(texts("message"), std::vector<std::string>{kRdmlAfterWorkbookData});
    EXPECT_EQ(form.runcounter, 2);

    // A file of several runs says which runs it became.
    EXPECT_EQ(read_as_text("three.rdml", 3, 4), "three.rdml read as runs 3 to 6");
    // Cancelled: nothing read, the status stays.
    rdml.ReadRDMLData1Click();
    EXPECT_EQ(form.runcounter, 2);
    EXPECT_EQ(form.status, "one.rdml read as run 1, two.rdml read as run 2; 2 runs, 6 cases");
}

TEST_F(RdmlHandlersTest, AFileAddedAgainIsAskedAbout) {
    const std::string one = archive("one", document("Exp A", "FAM", kPlate1));
    const std::string two = archive("two", document("Exp B", "FAM", kPlate2));
    import(one);
    import(two);
    ui.events.clear();
    ui.busy_shown = 0;
    // The second file under another path: No reads nothing.
    ui.answers = {false};
    import((folder / "." / "two.rdml").string());
    EXPECT_EQ(texts("question"),
              (std::vector<std::string>{"two.rdml was already added as run 2. Add it again?"}));
    EXPECT_EQ(form.runcounter, 2);
    EXPECT_EQ(form.model.data_table.data_rows(), 6);
    // The question comes before any reading, so after No the busy cursor was never shown.
    EXPECT_EQ(ui.busy_shown, 0);

    ui.answers = {true};
    import(one);
    EXPECT_EQ(texts("question").back(), "one.rdml was already added as run 1. Add it again?");
    EXPECT_EQ(form.runcounter, 3);
    EXPECT_EQ(column("Run").back(), "3");
}

// A file of two runs counts as two runs: the question about a later file names the run
// that file became, and the status bar the runs the first became.
TEST_F(RdmlHandlersTest, AFileOfSeveralRunsNumbersTheRunsAfterIt) {
    std::string two_runs = document("Exp A", "FAM", kPlate1);
    const std::string first_run = two_runs.substr(two_runs.find("<run "));
    // The 6 is the length of the closing run tag, so the cut includes it.
    const std::string run = first_run.substr(0, first_run.find("</run>") + 6);
    std::string second_run = run;
    // Only the run's name changes; the copy keeps the three reactions, so the file holds six and
    // the later file brings the total to nine.
    second_run.replace(second_run.find("Plate"), 5, "Plate2");
    two_runs.insert(two_runs.find("</experiment>"), second_run);
    const std::string both = archive("both", two_runs);
    const std::string one = archive("one", document("Exp B", "FAM", kPlate2));
    rdml.read_files({both, one});
    ASSERT_EQ(form.runcounter, 3);
    EXPECT_EQ(form.status,
              "both.rdml read as runs 1 to 2, one.rdml read as run 3; 3 runs, 9 cases");
    ui.events.clear();
    ui.answers = {false};
    rdml.read_files({one});
    // The file was second in the list but third among the runs; counting files would give run 2
    // here.
    EXPECT_EQ(texts("question"),
              (std::vector<std::string>{"one.rdml was already added as run 3. Add it again?"}));
    EXPECT_EQ(form.runcounter, 3);
}

TEST_F(RdmlHandlersTest, RefusedFilesChangeNothing) {
    struct Case {
        std::string name;
        std::string content;  // the document, or a file that is no archive
        bool zipped;
        std::string what;
        std::string text;
    };
    std::vector<Reaction> bad_cq = kPlate1;
    // Index 1 is the reaction of S2 with target A, which the expected message calls Reaction 2.
    bad_cq[1].cq = "x";
    // The cases go through one form in turn, so anything a refusal left behind would also reach
    // the next. An efficiency element that is present but empty is an error; a missing one is
    // asked for, as in AFileOfSeveralRunsIsReadAsItsRuns.
    const std::vector<Case> cases = {
        {"v14", document("E", "FAM", kPlate1, "1.4"), true, "message",
         "Velmora reads RDML versions 1.0, 1.1, 1.2 and 1.3. The version of your data reads "
         "\"1.4\", which Velmora cannot read."},
        // A file that is no archive holds no document: one message says so.
        {"nozip", "no archive", false, "message",
         std::string("RDML archive should contain an XML file. ") + kUnzipFailedMessage},
        {"badcq", document("E", "FAM", bad_cq), true, "message",
         "Import RDML data failed\nReaction 2 (sample \"S2\", target \"A\"): element cq 'x' is "
         "not a valid floating point value"},
        {"noeff", document("E", "FAM", kPlate1, "1.2", ""), true, "message",
         "Import RDML data failed\nTarget \"A\": element amplificationEfficiency '' is not a "
         "valid floating point value"},
    };
    for (const Case& c : cases) {
        ui.events.clear();
        std::string file = (folder / (c.name + ".rdml")).string();
        if (c.zipped) {
            file = archive(c.name, c.content);
        } else {
            std::ofstream(file) << c.content;
        }
        import(file);
        const std::vector<std::string> shown = texts(c.what);
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown.back(), c.text) << c.name;
        // An empty table has two columns, so 2 means that none were added.
        EXPECT_EQ(form.model.data_table.col_count(), 2) << c.name;
        // Still set, so the next file starts the table and is not added as a run.
        EXPECT_TRUE(form.firstrdmlread) << c.name;
        EXPECT_EQ(form.runcounter, 0) << c.name;
        EXPECT_TRUE(form.menu.ReadRDMLData1.visible) << c.name;
        EXPECT_EQ(decimal_separator(), '.') << c.name;
        EXPECT_FALSE(ui.busy) << c.name;
    }
}

TEST_F(RdmlHandlersTest, AnAddedFileMustHaveTheSameAnnotations) {
    import(archive("one", document("Exp A", "FAM", kPlate1)));
    std::string other = document("Exp B", "FAM", kPlate2);
    const std::string property = "<property>time</property>";
    // Replaces the first match alone, so S1 has tissue and dose while S2 still has tissue and
    // time.
    other.replace(other.find(property), property.size(), "<property>dose</property>");
    // A copy, since the form's own table is what the import might change.
    const DataTable before = form.model.data_table;
    ui.events.clear();

    import(archive("two", other));

    EXPECT_EQ(texts("message"),
              (std::vector<std::string>{"Sample annotation structure should be the same in RDML "
                                        "files. File not imported."}));
    EXPECT_EQ(form.model.data_table.col_count(), before.col_count());
    EXPECT_EQ(form.model.data_table.row_count(), before.row_count());
    EXPECT_EQ(form.runcounter, 1);
    EXPECT_EQ(form.rdml_page.ExperimentEdit.text, "Exp A");
    EXPECT_EQ(decimal_separator(), '.');
}

TEST_F(RdmlHandlersTest, CancellingTheOpenDialogDoesNothing) {
    rdml.ReadRDMLData1Click();
    EXPECT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.busy_shown, 0);
    EXPECT_TRUE(form.firstrdmlread);
}

TEST_F(RdmlHandlersTest, ACalculationOnRdmlDataAppendsTheCorrectedCq) {
    import(archive("one", document("Exp A", "FAM", kPlate1)));
    import(archive("two", document("Exp B", "FAM", kPlate2)));
    // Each target a condition of its own: otherwise the targets are pooled, and asked about.
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "ampliconID"));
    ui.events.clear();

    form.calcbutClick();

    ASSERT_TRUE(ui.events.empty()) << ui.events.front().text;
    const DataTable& table = form.model.data_table;
    // Fixed here and used again after the second pass, when the same indexes point at the renamed
    // first pair.
    const int last = table.col_count() - 1;
    EXPECT_EQ(table.header(last - 2), "r_N0");
    EXPECT_EQ(table.header(last - 1), "Overall_Eff");
    EXPECT_EQ(table.header(last), "CqCorr");
    for (int r = 1; r <= table.data_rows(); ++r) {
        const double efficiency = text_to_float(table.cell(last - 1, r));
        // The corrected Cq is the number of cycles that take r_N0 to 1 at the overall efficiency:
        // for 0.001 and 2 it is 3 / 0.30103, about 9.97.
        const double expected =
            -std::log10(text_to_float(table.cell(last - 2, r))) / std::log10(efficiency);
        EXPECT_NEAR(text_to_float(table.cell(last, r)), expected, 1e-12) << "row " << r;
    }
    EXPECT_EQ(form.rdml_page.AmpliconColCB.text(), "ampliconID");
    EXPECT_EQ(form.rdml_page.MeanEffColCB.text(), "Mean PCR E");
    EXPECT_EQ(form.rdml_page.TQuantColCB.text(), "N0");
    EXPECT_EQ(form.rdml_page.TQCorrColCB.text(), "r_N0");
    EXPECT_TRUE(form.menu.SavetoRDML121.visible);
    EXPECT_TRUE(form.rdml_page.CalculateAfterRDMLInputButton.visible);

    // A second pass: the same values, and the first pair renamed by its correction.
    rdml.CalculateAfterRDMLInputButtonClick();
    // Two columns are appended, at last + 1 and last + 2, which makes last + 3 in all.
    EXPECT_EQ(form.model.data_table.col_count(), last + 3);
    EXPECT_EQ(table.header(last - 1), "Overall_Eff (1)");
    EXPECT_EQ(table.header(last), "CqCorr (1)");
    EXPECT_EQ(table.header(last + 2), "CqCorr");
    for (int r = 1; r <= table.data_rows(); ++r)
        EXPECT_EQ(table.cell(last + 2, r), table.cell(last, r));
}

TEST_F(RdmlHandlersTest, ASecondCalculationTakesItsOwnCorrectedColumn) {
    // The example plates are read from the source tree, whose place comes from the environment;
    // without the variable the test fails before it builds a path.
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* name : {"plate1.rdml", "plate2.rdml", "plate3.rdml"}) {
        import((fs::path(source) / "examples" / "rdml" / name).string());
    }
    DefinitionPage& definition = form.definition;
    definition.conditchoiceChange(entry(definition.conditchoice, "tissueID"));
    definition.conditchoiceChange(entry(definition.conditchoice, "ampliconID"));
    ui.events.clear();
    form.calcbutClick();
    ASSERT_TRUE(texts("message").empty()) << texts("message").front();

    // The second calculation leaves out the reactions of one target, so its factors
    // and its corrected N0 differ from the first.
    SelectionPage& selection = form.selection;
    selection.selvariableChange(entry(selection.selvariable, "ampliconID"));
    selection.choose_operator(1);  // "<>"
    selection.choose_selvalue(0);
    selection.addButClick();
    form.calcbutClick();
    ASSERT_TRUE(texts("message").empty()) << texts("message").front();

    const DataTable& table = form.model.data_table;
    // The first correction's columns are renamed by its number; the names are unique.
    const int first = table.find_header("r_N0 (1)");
    const int second = table.find_header("r_N0");
    const int cq_corr = table.find_header("CqCorr");
    const int efficiency = table.find_header("Overall_Eff");
    ASSERT_LT(first, second);
    EXPECT_EQ(table.find_last_header("r_N0"), second);
    EXPECT_GT(table.find_header("CqCorr (1)"), first);
    // Column 5 of the history names the corrected column of each calculation, so row 1 has to
    // follow the renaming.
    EXPECT_EQ(form.model.history_table.cell(5, 1), "r_N0 (1)");
    EXPECT_EQ(form.model.history_table.cell(5, 2), "r_N0");
    EXPECT_EQ(cq_corr, table.col_count() - 1);
    // The list leaves out the table's first two columns, so item 0 stands for column 2.
    EXPECT_EQ(form.rdml_page.TQCorrColCB.item_index() + 2, second);
    int differing = 0;
    for (int r = 1; r <= table.data_rows(); ++r) {
        // Cases without an overall efficiency give no number to compare and are passed over.
        if (table.cell(efficiency, r).empty()) continue;
        const double e = text_to_float(table.cell(efficiency, r));
        const double expected = -std::log10(text_to_float(table.cell(second, r))) / std::log10(e);
        EXPECT_NEAR(text_to_float(table.cell(cq_corr, r)), expected, 1e-9) << "case " << r;
        // The Cq that would result from the first calculation's r_N0. A gap above 1e-6 is far
        // wider than the tolerance of 1e-9, so in such a row a CqCorr made from the wrong column
        // fails the check above.
        const double from_first = -std::log10(text_to_float(table.cell(first, r))) / std::log10(e);
        if (std::abs(from_first - expected) > 1e-6) ++differing;
    }
    // Without different corrected columns the check above would not tell them apart.
    EXPECT_GT(differing, 0);
}

TEST_F(RdmlHandlersTest, FilesOfEitherSeparatorCanBeCalculatedAtOnce) {
    // A program that writes decimal commas, and files that use points and commas.
    set_decimal_separator(',');
    std::vector<Reaction> comma_plate = kPlate2;
    for (Reaction& reaction : comma_plate) reaction.cq.replace(2, 1, ",");
    import(archive("one", document("Exp A", "FAM", kPlate1)));
    import(archive("two", document("Exp B", "FAM", comma_plate, "1.2", "1,9")));
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "ampliconID"));
    ui.events.clear();

    form.calcbutClick();

    ASSERT_TRUE(ui.events.empty()) << ui.events.front().text;
    // Read with the file's point as 20.5 and written with the program's comma.
    EXPECT_EQ(column("Cq")[1], "20,5");
    EXPECT_EQ(column("r_N0").size(), column("N0").size());
    EXPECT_NE(column("CqCorr")[1], "");
    EXPECT_EQ(decimal_separator(), ',');
    // The separator outlives the fixture, so the point is put back for the tests that follow.
    set_decimal_separator('.');
}

TEST(RdmlHandlersLifetime, TheCqStepIsUnhookedWithTheHandlers) {
    ScriptedUserInterface ui;
    Tmainform form(ui);
    {
        // The handlers put a callback into the form when built and take it out when destroyed. The
        // inner scope ends them before the form, which must not be left with a call into a dead
        // object.
        const RdmlHandlers rdml(form);
        EXPECT_TRUE(form.rdml_page.CalculateAfterRDMLInputButtonClick);
    }
    EXPECT_FALSE(form.rdml_page.CalculateAfterRDMLInputButtonClick);
}

// A scripted interface that notes, for every message, whether the busy cursor and the
// progress window were showing while it was on screen.
class StateAtMessageUi : public ScriptedUserInterface {
  public:
    struct Shown {
        bool busy = false;
        bool progress_open = false;
    };

    void message_box(MessageKind kind, const std::string& title, const std::string& text) override {
        // Noted before the base class handles the message, so the flags are those at the moment of
        // showing.
        shown.push_back({busy, progress_open});
        ScriptedUserInterface::message_box(kind, title, text);
    }

    std::vector<Shown> shown;
    bool progress_open = false;
};

TEST(RdmlHandlersRefusal, EachMessageStandsOverTheWindowsOfItsStep) {
    struct Case {
        std::string name;
        std::string content;  // the document, or a file that is no archive
        bool zipped;
        bool busy;           // the message is shown under the busy cursor
        bool progress_open;  // the message is shown over the progress window
    };
    std::vector<Reaction> bad_cq = kPlate1;
    bad_cq[1].cq = "x";
    const std::vector<Case> cases = {
        // The unzip failure comes after the cursor was restored.
        {"nozip", "no archive", false, false, false},
        // A refused version is shown before the cursor is restored.
        {"v14", document("E", "FAM", kPlate1, "1.4"), true, true, false},
        {"v20", document("E", "FAM", kPlate1, "2.0"), true, true, false},
        // A reading failure is shown before the progress window is released.
        {"badcq", document("E", "FAM", bad_cq), true, true, true},
    };
    char pattern[] = "/tmp/velmora-rdml-order-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    for (const Case& c : cases) {
        // A fresh interface and form for each case, so flags and messages of one refusal cannot
        // colour the next.
        StateAtMessageUi ui;
        Tmainform form(ui);
        form.FormCreate({});
        RdmlHandlers rdml(form);
        // A reader means that the progress window is up, null that it is gone.
        rdml.progress = [&ui](const TRDML12* reader) { ui.progress_open = reader != nullptr; };
        const std::string file = (folder / (c.name + ".rdml")).string();
        if (c.zipped) {
            const std::string xml_file = (folder / (c.name + ".xml")).string();
            std::ofstream(xml_file, std::ios::binary) << c.content;
            AddXMLToRDML(file, xml_file);
        } else {
            std::ofstream(file) << c.content;
        }
        ui.files.push_back(file);
        rdml.ReadRDMLData1Click();

        ASSERT_FALSE(ui.shown.empty()) << c.name;
        EXPECT_EQ(ui.shown.back().busy, c.busy) << c.name;
        EXPECT_EQ(ui.shown.back().progress_open, c.progress_open) << c.name;
        // Whatever stood behind the message, both the busy cursor and the progress window are gone
        // once the click returns.
        EXPECT_FALSE(ui.busy) << c.name;
        EXPECT_FALSE(ui.progress_open) << c.name;
    }
    // No fixture owns this folder, so the test removes it.
    fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora::testing
