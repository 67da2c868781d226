// velmora-cli on a running LibreOffice Calc: --office reads a block from a document of
// the office and --output-office writes the corrected data into a new sheet of it. The
// office is the one named by VELMORA_TEST_OFFICE_PIPE (tests/calclink/with_office.sh).
#include <cstdlib>

#include "calclink/calc_backend.h"
#include "cli_fixture.h"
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
        {{"correct", "--office", "velmora"}, "--office needs --range"},
        {{"correct", "--office", "two words", "--range", "A1:B3"}, "--office: The office pipe"},
        {{"correct", "--office", "70000", "--range", "A1:B3"}, "--office: The office port"},
        {{"correct", good, "--book", "plates"}, "--book applies to --office only"},
        {{"correct", good, "--output-office"}, "--output-office applies to --office only"},
        {{"table", "--office", "velmora", "--range", "A1:B3", "--output-office"},
         "--output-office does not apply to 'table'"},
        {{"correct", "--office", "velmora-nobody-listens", "--range", "A1:B3"},
         "first start Excel. Start LibreOffice Calc so that Velmora can attach to it: "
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

TEST_F(CliTest, OfficeBlockIsCorrectedIntoANewSheetOfTheSameDocument) {
    const char* pipe = std::getenv("VELMORA_TEST_OFFICE_PIPE");
    if (pipe == nullptr || *pipe == '\0') {
        const char* text =
            "No test office: VELMORA_TEST_OFFICE_PIPE is not set; run the tests "
            "through tests/calclink/with_office.sh.";
        const char* required = std::getenv("VELMORA_REQUIRE_OFFICE");
        if (required != nullptr && *required != '\0') FAIL() << text;
        GTEST_SKIP() << text;
    }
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

}  // namespace
}  // namespace velmora
