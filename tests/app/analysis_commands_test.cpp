/*
 * Saves analyses and opens them again through the parts of the application window, without a
 * screen. Window wires form, handlers, export pages and commands to a scripted user interface that
 * records the boxes shown and supplies the file names asked for. AnalysisTest writes three small
 * CSV plates, and make_and_save() takes a Window from reading them to a saved file. Most tests
 * then open that file in a fresh Window, so that whatever they find there came from the saved
 * analysis and the input files.
 */
#include "app/analysis_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/excel_handlers.h"
#include "app/export_page.h"
#include "app/rdml_handlers.h"
#include "excel_fixture.h"
#include "spreadsheet/workbook_store.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Gives -1 for a name that is absent, as an index in a drop-down does for no choice.
int position(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// Every cell of a table, column by column.
std::vector<std::string> cells(const DataTable& table) {
    // Rows are counted from 0, so the column names in row 0 are compared along with the values.
    // The cells are copied into strings, and the list stays valid when the table changes.
    std::vector<std::string> all;
    for (int c = 0; c < table.col_count(); ++c)
        for (int r = 0; r < table.row_count(); ++r) all.emplace_back(table.cell(c, r));
    return all;
}

// Every part of the window that an analysis touches, over a scripted user interface.
struct Window {
    Window() {
        // A fixed date, set before FormCreate runs, keeps texts that contain the date the same on
        // each day the tests run.
        form.short_date = [] { return std::string("31.12.2026"); };
        form.FormCreate({});
        // Finds the path a book was opened from by the book's name; a name the store does not know
        // gives an empty text. It captures this, so the Window must stay where it was built.
        excel.book_file = [this](const std::string& book) {
            const Workbook* open = store.find_workbook(book);
            return open ? open->source_file() : std::string();
        };
        // Drops whatever the start of the form recorded, so that tests can count events from zero.
        ui.events.clear();
    }

    // Opens a CSV file and reads its block A1:C<rows> as the read dialog would.
    void read(const std::string& path, int rows) {
        // form.run carries the action as the window would, and an error raised inside it ends up
        // as a message among the events instead of ending the test.
        form.run([&] {
            Workbook& book = store.open_file(path);
            // The numbers are first and last column, then first and last row: with rows = 5 the
            // request is A1:C5, the range the saved block must show.
            Texcelread request{book.name(), book.sheet(0).name(), 1, 3, 1, rows, "-999"};
            excel.read_block(request);
        });
    }
    std::vector<std::string> warnings() const {
        std::vector<std::string> found;
        for (const auto& e : ui.events) {
            if (e.what == "message" && e.kind == MessageKind::warning) found.push_back(e.text);
        }
        return found;
    }

    // The order of these members matters. C++ builds them from top to bottom and destroys them in
    // reverse, and later ones are handed references to earlier ones: form needs ui, backend needs
    // store, excel needs form, backend and dialogs, and commands needs nearly all of them.
    ScriptedUserInterface ui;
    Tmainform form{ui};
    WorkbookStore store;
    StoreBackend backend{store};
    ScriptedDialogView view;
    ExcelDialogPresenters dialogs{view, ui};
    ExcelHandlers excel{form, backend, dialogs};
    RdmlHandlers rdml{form};
    ExportPages pages{form, excel.Excelcom};
    AnalysisCommands commands{form, excel, rdml, &pages, store};
};

// Three plates with the planted factors 1, 2 and 0.5 on four tissues of known levels, and a
// fifth tissue on plate 1 only.
class AnalysisTest : public ::testing::Test {
  protected:
    AnalysisTest() {
        // The process id in the name keeps parallel test processes apart.
        folder = fs::temp_directory_path() / ("velmora_analysis_app_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const double factors[] = {1.0, 2.0, 0.5};
        const double levels[] = {10.0, 40.0, 3.0, 7.0};
        for (int p = 0; p < 3; ++p) {
            std::ofstream out(plate(p + 1));
            out << "tissue,gene,N0\n";
            // Each plate gets a header and four rows, hence the 5 rows read later. Tissue t1 is 10
            // on plate 1, 10 * 2 = 20 on plate 2 and 10 * 0.5 = 5 on plate 3, so the plates differ
            // by their factor alone.
            for (int t = 0; t < 4; ++t)
                out << "t" << t + 1 << ",g1," << levels[t] * factors[p] << "\n";
        }
    }
    ~AnalysisTest() override { fs::remove_all(folder); }

    std::string plate(int n) const {
        return (folder / ("plate" + std::to_string(n) + ".csv")).string();
    }
    // The name the saved file must end up with, extension included; make_and_save() gives the name
    // without it.
    std::string saved() const { return (folder / "three plates.velmora").string(); }

    // Reads the plates, defines and calculates, chooses the export, saves the analysis.
    void make_and_save(Window& w) {
        // Reading plates 1, 2 and 3 in this order numbers their runs 1, 2 and 3, and the expected
        // factors are looked up by those numbers.
        for (int p = 1; p <= 3; ++p) w.read(plate(p), 5);
        DefinitionPage& d = w.form.definition;
        w.form.run([&] {
            d.conditchoiceChange(index_of(d.conditchoice, "tissue"));
            d.valuechoiceChange(index_of(d.valuechoice, "N0"));
            SelectionPage& s = w.form.selection;
            s.selvariableChange(index_of(s.selvariable, "tissue"));
            // Entry 1 is "<>", so the criterion built here leaves out tissue t4. The variable and
            // operator are set before the value, as a user would choose them.
            s.choose_operator(1);
            s.choose_selvalue(index_of(s.selvalue, "t4"));
            s.addButClick();
            // Entry 1 limits the correction to the included cases; it is what must come back as
            // included_cases_only.
            s.choose_applytoall(1);
        });
        w.form.run([&] { w.form.calcbutClick(); });
        w.form.run([&] {
            // The available variables are fetched first, because the position of "tissue" is
            // looked up in that list. The selected one is then moved to the exported ones.
            w.pages.getvariablesButtonClick();
            w.pages.select_available({position(w.pages.variables.available.names, "tissue")});
            w.pages.addonetoexportButtonClick();
            w.pages.overwrite_CBoxClick(true);
        });
        // Queued before the click, as the answer to the save dialog. The extension is left out on
        // purpose: the command has to add it for saved() to exist.
        w.ui.files.push_back((folder / "three plates").string());
        w.form.run([&] { w.commands.SaveAnalysis1Click(); });
    }

    fs::path folder;
};

TEST_F(AnalysisTest, ReopenedWithTheSameInputsGivesTheSameFactors) {
    Window first;
    make_and_save(first);
    ASSERT_TRUE(fs::exists(saved()));
    // Copied, so that the values can be compared with those of the second window.
    const std::vector<double> factors = first.form.model.factor_values;
    ASSERT_EQ(factors.size(), 4u);  // sessions from 1
    // Planted: the factors, normalised to a geometric mean of 1, are 1, 2 and 0.5.
    EXPECT_NEAR(factors[1], 1.0, 1e-12);
    EXPECT_NEAR(factors[2], 2.0, 1e-12);
    EXPECT_NEAR(factors[3], 0.5, 1e-12);

    Window second;
    second.form.run([&] { second.commands.open_analysis(saved()); });
    // No box at all: the blocks added fit, as they did when they were first read.
    EXPECT_TRUE(second.ui.events.empty()) << second.ui.events.front().text;
    // Compared exactly and not within a tolerance: the same values in the same order must give the
    // same doubles again.
    EXPECT_EQ(second.form.model.factor_values, factors);
    // One correction in a window where nobody pressed the button: opening the file also repeats
    // the calculation.
    EXPECT_EQ(second.form.model.correction_count(), 1);
    EXPECT_EQ(second.form.runcounter, 3);
    EXPECT_EQ(second.form.model.chosen_conditions, std::vector<std::string>{"tissue"});
    EXPECT_EQ(second.form.model.applytoall, ApplyTo::included_cases_only);
    EXPECT_EQ(second.form.selection.selstrings.lines(), first.form.selection.selstrings.lines());
    EXPECT_EQ(second.pages.variables.exported.names, std::vector<std::string>{"tissue"});
    EXPECT_TRUE(second.pages.overwrite_CBox.checked);
    EXPECT_EQ(cells(second.form.model.data_table), cells(first.form.model.data_table));
    // What the second window holds saves as the same analysis, where it was opened from.
    EXPECT_EQ(second.commands.capture(), first.commands.capture());
    // Cleared so that the single event counted below is the save dialog.
    second.ui.events.clear();
    second.form.run([&] { second.commands.SaveAnalysis1Click(); });
    ASSERT_EQ(second.ui.events.size(), 1u);
    // The recorded text is the file filter, a bar and the suggested path. An analysis that was
    // opened suggests its own file, not a new name beside the inputs.
    EXPECT_EQ(second.ui.events[0].text, std::string(kAnalysisFilter) + "|" + saved());
    // The first save suggested a file beside the first input.
    ASSERT_GE(first.ui.events.size(), 1u);
    EXPECT_EQ(first.ui.events.back().what, "save");
    EXPECT_EQ(first.ui.events.back().text,
              std::string(kAnalysisFilter) + "|" + (folder / "analysis.velmora").string());
}

TEST_F(AnalysisTest, TheFileRecordsInputsWithTheirChecksumsAndTheBlocks) {
    Window w;
    make_and_save(w);
    const SavedAnalysis a = read_analysis_file(saved());
    ASSERT_EQ(a.inputs.size(), 3u);
    EXPECT_EQ(a.inputs[1].path, plate(2));
    // Hashing the plate again must give the recorded digest, as the file has not changed since it
    // was saved.
    EXPECT_EQ(a.inputs[1].sha256, input_of(plate(2)).sha256);
    ASSERT_EQ(a.blocks.size(), 3u);
    EXPECT_EQ(a.blocks[2].file, plate(3));
    EXPECT_EQ(a.blocks[2].book, "plate3.csv");
    EXPECT_EQ(a.blocks[2].range, "A1:C5");
    // Each block before it holds one run, so the third block starts at run 3.
    EXPECT_EQ(a.blocks[2].first_run, 3);
    EXPECT_EQ(a.definition.session, "RunFC");
    EXPECT_EQ(a.definition.value, "N0");
    ASSERT_EQ(a.selection.size(), 1u);
    EXPECT_EQ(a.selection[0].variable, "tissue");
    EXPECT_EQ(a.selection[0].op, "<>");
}

TEST_F(AnalysisTest, ChangedAndMissingInputsAreNamed) {
    {
        // The inner scope ends this window before the plate is changed, and what follows starts
        // from the files alone.
        Window w;
        make_and_save(w);
    }
    // The new line becomes row 6. It changes the checksum but lies outside the saved range A1:C5,
    // so the warning appears although the same cells are read.
    std::ofstream(plate(2), std::ios::app) << "t5,g1,9\n";
    {
        Window w;
        w.form.run([&] { w.commands.open_analysis(saved()); });
        ASSERT_EQ(w.warnings().size(), 1u);
        EXPECT_EQ(w.warnings()[0], plate(2) +
                                       " has changed since the analysis was saved: the "
                                       "results may differ.");
        // Opened all the same: the changed file's block is read as saved, A1:C5.
        EXPECT_EQ(w.form.model.correction_count(), 1);
        EXPECT_EQ(w.form.runcounter, 3);
    }
    fs::remove(plate(3));
    {
        // Plate 2 is still changed and plate 3 is now gone. Both are reported in one box, a line
        // for each, followed by the sentence that the analysis was not opened.
        Window w;
        w.form.run([&] { w.commands.open_analysis(saved()); });
        ASSERT_EQ(w.warnings().size(), 1u);
        EXPECT_EQ(w.warnings()[0],
                  plate(2) +
                      " has changed since the analysis was saved: the results may differ.\n" +
                      plate(3) +
                      " is missing: its data cannot be read.\nThe analysis three "
                      "plates.velmora was not opened.");
        // A missing input stops the opening before any block is read: the window holds no runs and
        // no correction, not the two plates that could still be read.
        EXPECT_EQ(w.form.runcounter, 0);
        EXPECT_EQ(w.form.model.correction_count(), 0);
    }
}

TEST_F(AnalysisTest, RefusalsAndNothingToSave) {
    Window w;
    // Nothing read: nothing to save.
    w.form.run([&] { w.commands.SaveAnalysis1Click(); });
    // The one event is the message, so no file dialog was shown.
    ASSERT_EQ(w.ui.events.size(), 1u);
    EXPECT_EQ(w.ui.events[0].text, kNothingToSave);
    EXPECT_FALSE(fs::exists(saved()));

    // A new table whose block is refused leaves the table before it, and what the analysis
    // records of it, as they were.
    w.read(plate(1), 5);
    const int rows = w.form.model.data_table.row_count();
    // Makes the next block start a new table instead of being added to the one that is there.
    w.form.firstexcelread = true;
    // The second column has no name in the header row, which is why the block is refused.
    std::ofstream(folder / "no header.csv") << "tissue,,N0\nt1,g1,3\n";
    w.read((folder / "no header.csv").string(), 2);
    ASSERT_EQ(w.warnings().size(), 1u);
    EXPECT_EQ(w.form.model.data_table.row_count(), rows);
    // Still the one block of plate 1: the record of blocks must match the table, or a later save
    // would list data the table does not hold.
    ASSERT_EQ(w.form.blocks_read.size(), 1u);
    EXPECT_EQ(fs::path(w.form.blocks_read[0].file).filename(), fs::path(plate(1)).filename());

    std::ofstream(folder / "broken.velmora") << "{ not json";
    w.ui.events.clear();
    w.form.run([&] { w.commands.open_analysis((folder / "broken.velmora").string()); });
    // A text that cannot be parsed gives one box of kind error, unlike the warnings for changed
    // inputs or absent columns.
    ASSERT_EQ(w.ui.events.size(), 1u);
    EXPECT_EQ(w.ui.events[0].kind, MessageKind::error);
    EXPECT_NE(w.ui.events[0].text.find("broken.velmora is not an analysis"), std::string::npos);
}

// A saved column the data no longer hold is named, and the rest is still done.
TEST_F(AnalysisTest, ChoicesOfColumnsThatAreGoneAreNamed) {
    {
        Window w;
        make_and_save(w);
    }
    SavedAnalysis a = read_analysis_file(saved());
    // Adds a condition that no plate has as a column. The inputs stay untouched, so their
    // checksums still match and the one warning is about the column.
    a.definition.conditions = {"tissue", "treatment"};
    write_analysis_file(saved(), a);
    Window w;
    w.form.run([&] { w.commands.open_analysis(saved()); });
    ASSERT_EQ(w.warnings().size(), 1u);
    EXPECT_EQ(w.warnings()[0],
              "The data of three plates.velmora hold no column \"treatment\": the "
              "choices made on it were left out.");
    // The calculation was still done, with "tissue" as the remaining condition.
    EXPECT_EQ(w.form.model.correction_count(), 1);
}

// RDML files become the same runs again; the corrected Cq and the page "Save Results to
// RDML" come back as saved.
TEST_F(AnalysisTest, RdmlFilesAndTheirPageSettingsRoundTrip) {
    Window first;
    for (int p = 1; p <= 3; ++p) {
        const std::string file =
            std::string(VELMORA_EXAMPLES_DIR) + "/rdml/plate" + std::to_string(p) + ".rdml";
        first.form.run([&] { first.rdml.read_file(file); });
    }
    ASSERT_EQ(first.form.runcounter, 3);
    DefinitionPage& d = first.form.definition;
    first.form.run([&] {
        // Each change of the drop-down adds a condition, so the two calls define the combination
        // of tissue and amplicon.
        d.conditchoiceChange(index_of(d.conditchoice, "tissueID"));
        d.conditchoiceChange(index_of(d.conditchoice, "ampliconID"));
        first.form.calcbutClick();
    });
    ASSERT_EQ(first.form.model.correction_count(), 1);
    // Settings of the page alone; they play no part in the table, so the second window can only
    // have them from the file.
    first.form.rdml_page.ExperimentEdit.text = "three plates";
    first.form.rdml_page.RDMLversion = 0;
    // The full name this time: an extension that is already there is not added twice.
    first.ui.files.push_back(saved());
    first.form.run([&] { first.commands.SaveAnalysis1Click(); });

    Window second;
    second.form.run([&] { second.commands.open_analysis(saved()); });
    EXPECT_EQ(second.form.runcounter, 3);
    EXPECT_TRUE(second.form.datafromrdml);
    EXPECT_EQ(second.form.model.factor_values, first.form.model.factor_values);
    const DataTable& a = first.form.model.data_table;
    const DataTable& b = second.form.model.data_table;
    // Tested on its own because the comparison of cells would also pass if neither table had the
    // column.
    ASSERT_GE(b.find_header("CqCorr"), 0);
    EXPECT_EQ(cells(b), cells(a));
    EXPECT_EQ(second.form.rdml_page.ExperimentEdit.text, "three plates");
    EXPECT_EQ(second.form.rdml_page.RDMLversion, 0);
    EXPECT_EQ(second.commands.capture(), first.commands.capture());
}

TEST(AnalysisNames, ArgumentsAndTargets) {
    // The first argument with the extension is taken, in any letter case: a.rdml is passed over
    // and b.VELMORA comes before c.velmora.
    EXPECT_EQ(analysis_argument({"x", "a.rdml", "b.VELMORA", "c.velmora"}),
              std::optional<std::string>("b.VELMORA"));
    // A name that consists of the extension alone does not count as an analysis.
    EXPECT_EQ(analysis_argument({"x", ".velmora"}), std::nullopt);
    // The extension is added when it is absent; one already there is kept as typed, capitals
    // included.
    EXPECT_EQ(analysis_target("/d/a"), "/d/a.velmora");
    EXPECT_EQ(analysis_target("/d/a.Velmora"), "/d/a.Velmora");
}

}  // namespace
}  // namespace velmora::testing
