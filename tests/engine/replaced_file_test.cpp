// The one way every writer puts out a file: beside the target, then renamed, with links
// followed, the mode kept, write-protected files refused and devices written in place.

#include "engine/replaced_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every name in the folder, sorted: a writer leaves no temporary file behind.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ReplacedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velmora_replaced_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "a" / "b");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(ReplacedFileTest, LinksAreFollowedToTheFileThatGetsTheContent) {
    // A chain of a relative link in one folder to an absolute one in another, and a
    // link whose target does not exist yet.
    put(dir_ / "a" / "b" / "real.txt", "old");
    fs::create_symlink(dir_ / "a" / "b" / "real.txt", dir_ / "a" / "absolute");
    fs::create_symlink(fs::path("a") / "absolute", dir_ / "chain");
    fs::create_symlink(fs::path("b") / "fresh.txt", dir_ / "a" / "dangling");
    struct Case {
        const char* link;
        const char* target;
    };
    for (const Case c : {Case{"chain", "a/b/real.txt"}, Case{"a/dangling", "a/b/fresh.txt"}}) {
        SCOPED_TRACE(c.link);
        replace_file_contents((dir_ / c.link).string(), "new");
        EXPECT_TRUE(fs::is_symlink(dir_ / c.link));
        EXPECT_EQ(file_text(dir_ / c.target), "new");
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "a" / "absolute"));
    EXPECT_EQ(names_in(dir_ / "a" / "b"), (std::vector<std::string>{"fresh.txt", "real.txt"}));
}

TEST_F(ReplacedFileTest, TheModeIsKeptOrTakenFromTheUmask) {
    const fs::path old_file = dir_ / "old.txt";
    put(old_file, "old");
    fs::permissions(old_file, fs::perms(0604));
    replace_file_contents(old_file.string(), "new");
    EXPECT_EQ(fs::status(old_file).permissions(), fs::perms(0604));
    EXPECT_EQ(file_text(old_file), "new");

    const mode_t saved = ::umask(027);
    replace_file_contents((dir_ / "fresh.txt").string(), "new");
    ::umask(saved);
    EXPECT_EQ(fs::status(dir_ / "fresh.txt").permissions(), fs::perms(0640));
}

TEST_F(ReplacedFileTest, WhatIsRefusedOrDroppedLeavesTheTargetAsItWas) {
    const fs::path target = dir_ / "t.txt";
    // A write-protected file, even for a user whom its mode does not bind.
    put(target, "old");
    fs::permissions(target, fs::perms(0444));
    try {
        ReplacedFile file(target.string());
        ADD_FAILURE() << "a write-protected file was opened for replacing";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot write '" + target.string() + "': the file is write-protected");
        EXPECT_EQ(error.reason(), "the file is write-protected");
    }
    fs::permissions(target, fs::perms(0644));
    // A file dropped before commit: its content never reaches the target.
    {
        ReplacedFile file(target.string());
        file.write("half of the new text");
        EXPECT_EQ(names_in(dir_).size(), 3u);  // a, t.txt and the temporary file
    }
    // A folder, and a folder that does not exist.
    EXPECT_THROW(ReplacedFile((dir_ / "a").string()), FileWriteError);
    EXPECT_THROW(ReplacedFile((dir_ / "none" / "x.txt").string()), FileWriteError);
    EXPECT_EQ(file_text(target), "old");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "t.txt"}));
}

TEST_F(ReplacedFileTest, ALibraryWritesThroughTheNameItIsGiven) {
    const fs::path target = dir_ / "book.bin";
    put(target, "old");
    ReplacedFile file(target.string());
    ASSERT_NE(file.write_path(), target.string());
    std::FILE* out = std::fopen(file.write_path().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("written by name", out);
    std::fclose(out);
    EXPECT_EQ(file_text(target), "old");
    file.commit();
    EXPECT_EQ(file_text(target), "written by name");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "book.bin"}));
}

TEST_F(ReplacedFileTest, DevicesAreWrittenInPlace) {
    {
        ReplacedFile file("/dev/null");
        EXPECT_EQ(file.write_path(), "/dev/null");
        file.write("gone");
        file.commit();
    }
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // A device that refuses the bytes: the failure is the device's.
    ReplacedFile full("/dev/full");
    try {
        full.write("no room");
        ADD_FAILURE() << "/dev/full took the bytes";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.reason(), std::strerror(ENOSPC));
    }
}

}  // namespace
}  // namespace velmora
