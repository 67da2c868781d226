/*
 * Exercises the list of files that remove_listed_files deletes, and the registrations that hold
 * its places. A test either makes a file through make_listed_file, which fills in the template and
 * the registration together, or registers a name directly. A place is held until its registration
 * is released or destroyed. The tests of one process share the list, so the test that empties it
 * does so in a child.
 */
#include "engine/temporary_files.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class TemporaryFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("velmora_temporary_files_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string file(const std::string& name) const { return (folder_ / name).string(); }
    void touch(const std::string& path) const { std::ofstream(path) << "x"; }

    fs::path folder_;
};

TEST_F(TemporaryFilesTest, MakesTheFileFromItsTemplate) {
    std::string path = file("out-XXXXXX.xml");
    CleanupRegistration listed;
    // The 4 is the length of ".xml", the part behind the X's that has to survive; a template that
    // ends in its X's passes 0.
    const int descriptor = make_listed_file(path, 4, listed);
    ASSERT_GE(descriptor, 0) << std::strerror(errno);
    ::close(descriptor);
    EXPECT_NE(path, file("out-XXXXXX.xml"));
    EXPECT_EQ(path.substr(path.size() - 4), ".xml");
    EXPECT_TRUE(fs::exists(path));
    // Taken out of the list, the file stays: its owner removes or renames it.
    listed.release();
    EXPECT_TRUE(fs::exists(path));

    std::string unusable = file("absent/out-XXXXXX");
    // A failed creation comes back as -1 with the reason in errno, not as an exception.
    EXPECT_EQ(make_listed_file(unusable, 0, listed), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(TemporaryFilesTest, TheListHasRoomForFewFilesAtOnceAndServesAgain) {
    // Places that were given back serve again: far more files one after the other than
    // the list holds at once.
    for (int i = 0; i < 200; ++i) {
        const CleanupRegistration listed(file("one-" + std::to_string(i)));
    }
    std::vector<CleanupRegistration> held;
    // The vector keeps the registrations made before the throw, so the list is still full for the
    // checks that follow.
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i) held.emplace_back(file("many-" + std::to_string(i)));
        },
        std::runtime_error);
    EXPECT_FALSE(held.empty());
    std::string path = file("full-XXXXXX");
    CleanupRegistration refused;
    EXPECT_EQ(make_listed_file(path, 0, refused), -1);
    EXPECT_EQ(errno, EMFILE);
    held.pop_back();
    const CleanupRegistration again(file("again"));

    // PATH_MAX counts the terminating null, so a name of PATH_MAX characters is one too long.
    EXPECT_THROW(CleanupRegistration(std::string(PATH_MAX, 'x')), std::length_error);
    std::string long_template = std::string(PATH_MAX, 'x') + "XXXXXX";
    // The list is full again here (one place given back, one taken), so ENAMETOOLONG instead of
    // EMFILE means the length is judged first.
    EXPECT_EQ(make_listed_file(long_template, 0, refused), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// Emptying the list claims its places for good (the process is about to end), so it runs
// in a child process.
TEST_F(TemporaryFilesTest, EmptyingTheListRemovesTheListedFilesOnly) {
    // The child reports through the text it returns; the expectations are left to the parent.
    const ChildOutcome outcome = run_in_child([this] {
        const std::string kept = file("kept");
        const std::string listed_path = file("listed");
        const std::string released_path = file("released");
        touch(kept);
        touch(listed_path);
        touch(released_path);
        const CleanupRegistration listed(listed_path);
        CleanupRegistration released(released_path);
        released.release();
        std::string made = file("made-XXXXXX");
        CleanupRegistration made_listed;
        const int descriptor = make_listed_file(made, 0, made_listed);
        if (descriptor < 0) return std::string("not made");
        ::close(descriptor);
        // The place must follow the move: the file is still expected to be removed through its new
        // registration.
        CleanupRegistration moved = std::move(made_listed);

        remove_listed_files();
        std::string left;
        for (const std::string& path : {kept, listed_path, released_path, made}) {
            if (fs::exists(path)) left += fs::path(path).filename().string() + " ";
        }
        return left;
    });
    ASSERT_TRUE(outcome.exited) << outcome.signal;
    EXPECT_EQ(outcome.text, "kept released ");
}

}  // namespace
}  // namespace velmora
