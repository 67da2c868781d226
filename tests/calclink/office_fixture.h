#pragma once

#include <optional>
#include <string>

#include "calclink/calc_backend.h"

namespace velmora::testing {

// The office the tests use: VELMORA_TEST_OFFICE_PIPE names the pipe of a running office
// (tests/calclink/with_office.sh starts one). Nothing when the variable is not set.
std::optional<OfficeAddress> test_office();
// True when a missing test office is a failure rather than a reason to skip
// (VELMORA_REQUIRE_OFFICE is set, as ./dev.sh test does).
bool office_required();
// The text that a test shows when it cannot run for want of an office.
std::string no_office_text();

// Puts a formula into a cell of the active sheet of the office's active spreadsheet
// document, through a connection of its own: the link itself writes values only.
void put_formula(const OfficeAddress& office, int col, int row, const std::string& formula);
// The text that cell shows, as the office formats it.
std::string shown_text(const OfficeAddress& office, int col, int row);
// Whether the office fits the row heights of the active document to new contents, read
// and set.
bool fits_row_heights(const OfficeAddress& office);
void set_fits_row_heights(const OfficeAddress& office, bool fits);
// The height of a row of the active sheet, in hundredths of a millimetre.
int row_height(const OfficeAddress& office, int row);
// Makes the cells of rows first..last of a column of the active sheet wrap their texts,
// and the column 1 cm wide.
void wrap_texts(const OfficeAddress& office, int col, int first, int last);

// Protects the active sheet with its cells unlocked but for rows first..last, so that the
// office refuses to write into those rows only.
void protect_rows(const OfficeAddress& office, int first, int last);
// Stores the active document as the file `path` (an .ods) and opens that file read-only
// beside it, hidden; the read-only copy becomes the active document.
void open_read_only_copy(const OfficeAddress& office, const std::string& path);
// Closes the active document without saving it.
void close_active_document(const OfficeAddress& office);

// An office of the test's own, started on a pipe of its own with a fresh profile and
// temporary folder, which a test may freeze or kill. Stopped and removed at the end.
class OwnOffice {
  public:
    // Starts the office and waits until its pipe is there; throws when it cannot start.
    OwnOffice();
    ~OwnOffice();
    OwnOffice(const OwnOffice&) = delete;
    OwnOffice& operator=(const OwnOffice&) = delete;

    const OfficeAddress& address() const { return address_; }
    // Sends a signal to the office process (SIGSTOP, SIGCONT, SIGKILL).
    void signal(int number);

  private:
    void start();
    // Ends the office and removes its folder; also after a start that failed half way.
    void stop();

    OfficeAddress address_;
    std::string folder_;
    int pid_ = -1;
};

}  // namespace velmora::testing

// Skips the running test when there is no test office, or fails it when one is required.
#define VELMORA_NEED_OFFICE(office)                               \
    do {                                                          \
        if (!(office)) {                                          \
            if (::velmora::testing::office_required()) {          \
                FAIL() << ::velmora::testing::no_office_text();   \
            }                                                     \
            GTEST_SKIP() << ::velmora::testing::no_office_text(); \
        }                                                         \
    } while (false)
