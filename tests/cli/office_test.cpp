// velmora-cli on a running LibreOffice Calc: --office reads a block from a document of
// the office and --output-office writes the corrected data into a new sheet of it. The
// office is the one named by VELMORA_TEST_OFFICE_PIPE (tests/calclink/with_office.sh).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "calclink/calc_backend.h"
#include "cli_fixture.h"
#include "office_fixture.h"
#include "support/office_plates.h"

namespace velmora {
namespace {

using cli_testing::CliTest;
using cli_testing::RunResult;

TEST_F(CliTest, OfficeOptionsAreCheckedBeforeAnythingIsRead) {
    const std::string good = write("good.csv", "plate,N0\n1,10\n2,20\n");
    const std::vector<std::string> base{"--session", "plate", "--value", "N0"};
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"correct", "--office", "velmora", good, "--range", "A1:B3"}, "give no INPUT file"},
        {{"correct", good, "--open", good}, "--open applies to --office only"},
        {{"correct", "--office", "two words", "--range", "A1:B3"}, "--office: The office pipe"},
        {{"correct", "--office", "70000", "--range", "A1:B3"}, "--office: The office port"},
        {{"correct", good, "--book", "plates"}, "--book applies to --office only"},
        {{"correct", good, "--output-office"}, "--output-office applies to --office only"},
        {{"table", "--office", "velmora", "--range", "A1:B3", "--output-office"},
         "--output-office does not apply to 'table'"},
        {{"correct", "--office", "velmora-nobody-listens"},
         "first start LibreOffice Calc. Velmora attaches to an office started with: "
         "soffice --accept=\"pipe,name=velmora-nobody-listens;urp;\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] == "correct") args.insert(args.end(), base.begin(), base.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The pipe of the test office, or nothing when there is none.
const char* office_pipe() {
    const char* pipe = std::getenv("VELMORA_TEST_OFFICE_PIPE");
    return pipe == nullptr || *pipe == '\0' ? nullptr : pipe;
}

// Skips the running test without a test office, or fails it when one is required.
#define NEED_OFFICE()                                                       \
    do {                                                                    \
        if (office_pipe() == nullptr) {                                     \
            const char* text =                                              \
                "No test office: VELMORA_TEST_OFFICE_PIPE is not set; run " \
                "the tests through tests/calclink/with_office.sh.";         \
            const char* required = std::getenv("VELMORA_REQUIRE_OFFICE");   \
            if (required != nullptr && *required != '\0') FAIL() << text;   \
            GTEST_SKIP() << text;                                           \
        }                                                                   \
    } while (false)

TEST_F(CliTest, OfficeBlockIsCorrectedIntoANewSheetOfTheSameDocument) {
    NEED_OFFICE();
    const char* pipe = office_pipe();
    CalcBackend office(OfficeAddress::parse(pipe));
    office.add_workbook();
    const std::string book = office.active_workbook_name();
    office.set_values(CellRange{2, 4, 3, 7}, testing::plates_block());
    // Another document becomes active: --book names the one to use.
    office.add_workbook();
    office.release();

    const RunResult r = run({"correct", "--office", pipe, "--book", book, "--sheet", "sheet1",
                             "--range", "B3:D7", "--session", "plate", "--value", "N0",
                             "--output-office", "--output", path("table.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(cli_testing::read_all(path("table.csv")).find("r_N0"), std::string::npos);

    office.activate_workbook(book);
    EXPECT_EQ(office.sheet_names(), (std::vector<std::string>{"Sheet1", "Sheet2"}));
    EXPECT_EQ(office.active_sheet_name(), "Sheet2");
    const Block written = office.values(CellRange{1, 8, 1, 30});
    office.release();
    testing::expect_corrected_plates(written);
}

// --book alone reads that document's own active sheet, in its used range, and leaves the
// office's active document and every active sheet as they were.
TEST_F(CliTest, OfficeBookAloneReadsItsActiveSheetsUsedRangeAndChangesNothing) {
    NEED_OFFICE();
    const char* pipe = office_pipe();
    CalcBackend office(OfficeAddress::parse(pipe));
    office.add_workbook();
    const std::string book = office.active_workbook_name();
    office.add_sheet("Plates");
    office.set_values(CellRange{2, 4, 3, 7}, testing::plates_block());
    // The active document has a block of other headers on its active sheet.
    office.add_workbook();
    const std::string active = office.active_workbook_name();
    Block other(2, 1);
    other.at(1, 1) = SheetValue::of_text("other");
    other.at(2, 1) = SheetValue::of_number(1);
    office.set_values(CellRange{1, 1, 1, 2}, other);
    office.release();

    const RunResult r = run({"correct", "--office", pipe, "--book", book, "--session", "plate",
                             "--value", "N0", "--output", path("table.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string table = cli_testing::read_all(path("table.csv"));
    EXPECT_EQ(table.substr(0, table.find('\n')), "case,included,plate,sample,N0,r_N0");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5) << table;

    EXPECT_EQ(office.active_workbook_name(), active);
    EXPECT_EQ(office.active_sheet_name(), "Sheet1");
    office.activate_workbook(book);
    EXPECT_EQ(office.active_sheet_name(), "Plates");
    office.release();
}

// --open loads a file into the office, where it becomes the document read and written;
// a second run takes the open document instead of opening a copy (its active sheet is
// then the first run's output, so it names the sheet of the data).
TEST_F(CliTest, OfficeOpensAFileReadsItAndWritesTheCorrectionBeside) {
    NEED_OFFICE();
    const char* pipe = office_pipe();
    const std::string stem = "plates-" + std::to_string(getpid());
    const std::string file = stem + ".csv";
    const std::string input = write(file, "plate,sample,N0\n1,A,1\n1,B,2\n2,A,2\n2,B,4\n");
    std::vector<std::string> args{"correct",   "--office", pipe,      "--open", input,
                                  "--session", "plate",    "--value", "N0",     "--output-office"};
    for (int run_number = 1; run_number <= 2; ++run_number) {
        const RunResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        args.insert(args.end(), {"--sheet", stem});
    }
    CalcBackend office(OfficeAddress::parse(pipe));
    const std::vector<std::string> books = office.workbook_names();
    EXPECT_EQ(std::count(books.begin(), books.end(), file), 1);
    EXPECT_EQ(office.active_workbook_name(), file);
    const std::vector<std::string> sheets = office.sheet_names();
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(office.active_sheet_name(), sheets[2]);
    testing::expect_corrected_plates(office.values(CellRange{1, 8, 1, 30}));
    office.release();

    const RunResult missing = run({"correct", "--office", pipe, "--open", path("none.ods"),
                                   "--session", "plate", "--value", "N0"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("There is no file \"" + path("none.ods") + "\" to open."),
              std::string::npos)
        << missing.err;
}

// A document open read-only is named without the office's mark; it is read, but the
// corrected data are refused before a sheet is added.
TEST_F(CliTest, OfficeReadOnlyDocumentIsReadByItsNameAndNotWrittenInto) {
    NEED_OFFICE();
    const char* pipe = office_pipe();
    const OfficeAddress address = OfficeAddress::parse(pipe);
    CalcBackend office(address);
    office.add_workbook();
    office.set_values(CellRange{1, 3, 1, 5}, testing::plates_block());
    office.release();
    const std::string file = "ro-" + std::to_string(getpid()) + ".ods";
    testing::open_read_only_copy(address, path(file));

    const std::vector<std::string> base{"correct",   "--office", pipe,      "--book", file,
                                        "--session", "plate",    "--value", "N0"};
    std::vector<std::string> read_args = base;
    read_args.insert(read_args.end(), {"--output", path("table.csv")});
    const RunResult read = run(read_args);
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_NE(cli_testing::read_all(path("table.csv")).find("r_N0"), std::string::npos);

    std::vector<std::string> write_args = base;
    write_args.push_back("--output-office");
    const RunResult write = run(write_args);
    EXPECT_EQ(write.code, 2);
    EXPECT_NE(write.err.find("The workbook \"" + file +
                             "\" cannot be changed: the document is open read-only."),
              std::string::npos)
        << write.err;
    office.activate_workbook(file);
    EXPECT_EQ(office.sheet_names(), std::vector<std::string>{"Sheet1"});
    office.release();
    testing::close_active_document(address);
}

}  // namespace
}  // namespace velmora
