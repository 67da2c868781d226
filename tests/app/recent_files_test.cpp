/*
 * Checks how files are sorted by kind, remembered between runs and handed to their readers. The
 * extension decides the kind, and the kind decides which reader gets the file. The recent list and
 * the last dialog folders live in a settings store, which the tests replace by one in memory;
 * building a second object on the same store plays a new run of the program. Reading a recent file
 * joins the parts: it needs the list, the readers and a user interface for messages.
 */
#include "app/recent_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scripted_ui.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Only the last extension of the last path component counts, in either case. So "plate1.rdml.txt",
// a bare "rdml" and a file inside "folder.rdml" have no kind.
TEST(FileKind, TheExtensionSaysWhichReaderTakesAFile) {
    const std::pair<std::string, std::optional<FileKind>> cases[] = {
        {"/data/plate1.rdml", FileKind::rdml},
        {"PLATE1.RDML", FileKind::rdml},
        {"run2/plate1.csv", FileKind::workbook},
        {"plates.xlsx", FileKind::workbook},
        {"plates.ODS", FileKind::workbook},
        {"study.velmora", FileKind::analysis},
        {"plate1.rdml.txt", std::nullopt},
        {"rdml", std::nullopt},
        {"notes", std::nullopt},
        {"folder.rdml/notes", std::nullopt},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(file_kind(path), kind) << path;
}

// Arguments are kept by their extension alone and in the order given. The files named here need
// not exist, and options or other words drop out silently.
TEST(CommandLineFiles, ArgumentsOfAKindOfFileAreReadTheOthersAreNoFiles) {
    EXPECT_EQ(command_line_files(
                  {"x", "plate1.rdml", "X", "run2/plate1.csv", "notes.txt", "-x", "study.velmora"}),
              (std::vector<std::string>{"plate1.rdml", "run2/plate1.csv", "study.velmora"}));
    EXPECT_TRUE(command_line_files({"x", "y"}).empty());
}

// The list is kept newest first in the settings, without duplicates and at most
// kMaxFiles long, and a new run finds it as it was left.
TEST(RecentFiles, NewestFirstWithoutDuplicatesKeptAcrossRuns) {
    // Declared outside the inner block so that it outlives the first list, as stored settings
    // outlive a run.
    MemorySettings settings;
    {
        RecentFiles recent(settings);
        EXPECT_TRUE(recent.files().empty());
        recent.add("/data/a.rdml");
        recent.add("/data/b.csv");
        recent.add("/data/./a.rdml");  // the same file moves up, not in twice
        EXPECT_EQ(recent.files(), (std::vector<std::string>{"/data/a.rdml", "/data/b.csv"}));
    }
    // The record is one string with a path per line, newest first. The path added as
    // "/data/./a.rdml" is stored in its normalized form, which is how it was recognized as a
    // duplicate.
    EXPECT_EQ(settings.values[RecentFiles::setting_key], "/data/a.rdml\n/data/b.csv");
    RecentFiles again(settings);
    EXPECT_EQ(again.files(), (std::vector<std::string>{"/data/a.rdml", "/data/b.csv"}));

    // Twelve new files push out the two old ones and also plate0 and plate1. What remains is
    // plate11 down to plate2, ten entries.
    for (int i = 0; i < 12; ++i) again.add("/data/plate" + std::to_string(i) + ".rdml");
    ASSERT_EQ(static_cast<int>(again.files().size()), RecentFiles::kMaxFiles);
    EXPECT_EQ(again.files().front(), "/data/plate11.rdml");
    EXPECT_EQ(again.files().back(), "/data/plate2.rdml");

    again.remove("/data/plate11.rdml");
    // A fresh list built from the settings sees the change, so removing and clearing are written
    // at once and not when the object ends.
    EXPECT_EQ(RecentFiles(settings).files().front(), "/data/plate10.rdml");
    again.clear();
    EXPECT_TRUE(RecentFiles(settings).files().empty());
}

TEST(RecentFiles, ARelativePathIsKeptAbsoluteAndAnUnavailableRecordKeepsNothing) {
    MemorySettings settings;
    RecentFiles recent(settings);
    recent.add("plate1.rdml");
    EXPECT_EQ(recent.files(),
              std::vector<std::string>{(fs::current_path() / "plate1.rdml").string()});

    MemorySettings closed;
    // With the settings unavailable the stored value is neither read nor overwritten, so an
    // earlier record survives unchanged.
    closed.unavailable = true;
    closed.values[RecentFiles::setting_key] = "/data/a.rdml";
    RecentFiles none(closed);
    EXPECT_TRUE(none.files().empty());
    none.add("/data/b.rdml");
    EXPECT_EQ(closed.values[RecentFiles::setting_key], "/data/a.rdml");
}

// The index counts from 0 and the caption from 1. An ampersand stands before the single digits 1
// to 9, and from index 9 on the number is written without one.
TEST(RecentFiles, CaptionsNumberTheEntriesAndNameTheFolder) {
    EXPECT_EQ(recent_caption(0, "/data/run2/plate1.csv"), "&1 plate1.csv \u2014 /data/run2");
    EXPECT_EQ(recent_caption(8, "/p.rdml"), "&9 p.rdml \u2014 /");
    EXPECT_EQ(recent_caption(9, "/data/p.rdml"), "10 p.rdml \u2014 /data");
}

// The kind comes from the patterns in the dialog filter. Different workbook filters share one
// kind, a filter with several formats goes by its first, as HTML before PDF, and an empty filter
// falls under "other".
TEST(LastFolders, EachKindOfDialogKeepsItsOwnFolder) {
    const std::pair<std::string, std::string> kinds[] = {
        {"RDML files (*.rdml)|*.rdml", "rdml"},
        {"Workbooks|*.xlsx;*.ods;*.csv", "workbook"},
        {"Excel workbooks (*.xlsx)|*.xlsx", "workbook"},
        {"Analyses (*.velmora)|*.velmora", "analysis"},
        {"HTML report (*.html)|*.html|PDF report (*.pdf)|*.pdf", "html"},
        {"PNG picture (*.png)|*.png", "png"},
        {"", "other"},
    };
    for (const auto& [filter, kind] : kinds)
        EXPECT_EQ(LastFolders::kind_of(filter), kind) << filter;

    const fs::path root = fs::temp_directory_path() / "velmora_last_folders";
    // Clears what an interrupted run may have left. The folders have to be real, since a
    // remembered folder is offered only while it exists.
    fs::remove_all(root);
    fs::create_directories(root / "rdml");
    fs::create_directories(root / "books");
    MemorySettings settings;
    LastFolders folders(settings);
    const std::string rdml = "RDML files (*.rdml)|*.rdml";
    const std::string books = "Workbooks|*.xlsx;*.ods;*.csv";
    EXPECT_EQ(folders.folder(rdml), "");
    folders.remember(rdml, (root / "rdml" / "plate1.rdml").string());
    folders.remember(books, (root / "books" / "plates.xlsx").string());
    EXPECT_EQ(LastFolders(settings).folder(rdml), (root / "rdml").string());
    // Remembered under the general workbook filter and found under the .xlsx one, because both are
    // of the same kind.
    EXPECT_EQ(LastFolders(settings).folder("Excel workbooks (*.xlsx)|*.xlsx"),
              (root / "books").string());
    // A folder that has gone since is not offered.
    fs::remove_all(root / "rdml");
    EXPECT_EQ(folders.folder(rdml), "");
    fs::remove_all(root);
}

// Files of several kinds go to their readers, a kind's files together and in the order
// given; what no reader takes is named in one message.
TEST(FileReaders, EachKindGoesToItsReaderInOneCall) {
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    FileReaders readers;
    readers.set_reader(FileKind::rdml, [&](const std::vector<std::string>& files) {
        calls.emplace_back("rdml", files);
    });
    readers.set_reader(FileKind::workbook, [&](const std::vector<std::string>& files) {
        calls.emplace_back("workbook", files);
    });
    ScriptedUserInterface ui;
    // The workbook call is expected first, as a.csv stands before p1.rdml, and each reader is
    // called once with all its files. No analysis reader is set yet, so s.velmora ends up in the
    // message beside notes.txt.
    readers.read({"a.csv", "p1.rdml", "notes.txt", "b.xlsx", "p2.RDML", "s.velmora"}, ui);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0],
              (std::pair<std::string, std::vector<std::string>>{"workbook", {"a.csv", "b.xlsx"}}));
    EXPECT_EQ(calls[1],
              (std::pair<std::string, std::vector<std::string>>{"rdml", {"p1.rdml", "p2.RDML"}}));
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].text, FileReaders::not_read_message({"notes.txt", "s.velmora"}));
    EXPECT_NE(ui.events[0].text.find("These files were not read:\nnotes.txt\ns.velmora"),
              std::string::npos);

    // An analysis reader, once there, takes its files too.
    readers.set_reader(FileKind::analysis, [&](const std::vector<std::string>& files) {
        calls.emplace_back("analysis", files);
    });
    calls.clear();
    ui.events.clear();
    readers.read({"s.velmora"}, ui);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(ui.events.empty());
}

TEST(FileReaders, ARecentFileThatHasGoneIsSaidAndLeavesTheList) {
    const fs::path file = fs::temp_directory_path() / "velmora_recent_plate.rdml";
    // The unnamed stream closes at the end of the statement, so the file exists on disk before it
    // is used.
    std::ofstream(file) << "x";
    MemorySettings settings;
    RecentFiles recent(settings);
    recent.add(file.string());
    recent.add("/no/such/folder/gone.rdml");
    std::vector<std::string> read;
    FileReaders readers;
    readers.set_reader(FileKind::rdml, [&](const std::vector<std::string>& files) {
        read.insert(read.end(), files.begin(), files.end());
    });
    ScriptedUserInterface ui;

    // For a missing file the reader is not called: one message tells of it and the entry leaves
    // the list, while the other entry stays.
    read_recent("/no/such/folder/gone.rdml", recent, readers, ui);
    EXPECT_TRUE(read.empty());
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].text,
              "\"/no/such/folder/gone.rdml\" no longer exists; it is taken off the recent files.");
    EXPECT_EQ(recent.files(), std::vector<std::string>{file.string()});

    // The file that exists goes to its reader, with no question of removing it.
    read_recent(file.string(), recent, readers, ui);
    EXPECT_EQ(read, std::vector<std::string>{file.string()});
    fs::remove(file);
}

}  // namespace
}  // namespace velmora
