#include "calclink/calc_backend.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "office_fixture.h"
#include "spreadsheet/excelcom.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const SpreadsheetError& error) {
        return error.what();
    }
    return "no error";
}

TEST(OfficeAddress, TakesAPipeNameOrALocalPortAndNothingElse) {
    const struct {
        std::string text;
        OfficeAddress address;  // port 0 and an empty pipe: refused
    } cases[] = {
        {"velmora", {"velmora", 0}},
        {"calc-2.link_x", {"calc-2.link_x", 0}},
        {std::string(64, 'p'), {std::string(64, 'p'), 0}},
        {"2002", {"", 2002}},
        {"65535", {"", 65535}},
        {"", {"", 0}},
        {std::string(65, 'p'), {"", 0}},
        {"two words", {"", 0}},
        {"../velmora", {"", 0}},
        {"pipe;urp;", {"", 0}},
        {"host:2002", {"", 0}},
        {"0", {"", 0}},
        {"65536", {"", 0}},
        {"99999999999", {"", 0}},
    };
    for (const auto& c : cases) {
        if (c.address.pipe.empty() && c.address.port == 0) {
            EXPECT_THROW(OfficeAddress::parse(c.text), SpreadsheetError) << c.text;
            continue;
        }
        const OfficeAddress parsed = OfficeAddress::parse(c.text);
        EXPECT_EQ(parsed, c.address) << c.text;
        EXPECT_EQ(parsed.text(), c.text);
    }
    EXPECT_EQ(OfficeAddress{}.start_command(), "soffice --accept=\"pipe,name=velmora;urp;\"");
    EXPECT_EQ(OfficeAddress::parse("2002").start_command(),
              "soffice --accept=\"socket,host=127.0.0.1,port=2002;urp;\"");
}

TEST(CalcBackendWithoutOffice, SaysFirstStartExcelAndHowToStartCalc) {
    CalcBackend backend(OfficeAddress::parse("velmora-nobody-listens-here"));
    const std::string expected =
        "first start Excel\nStart LibreOffice Calc so that Velmora can attach to it: "
        "soffice --accept=\"pipe,name=velmora-nobody-listens-here;urp;\"";
    TExcelcom excel(backend);
    EXPECT_EQ(failure_of([&] { excel.testconnection(); }), expected);
    ComboBoxItems books;
    EXPECT_EQ(failure_of([&] { excel.listbooks(books); }), expected)
        << "the writers that skip testconnection see the same text";
    EXPECT_TRUE(books.items.empty());
    EXPECT_FALSE(backend.attached());
    EXPECT_FALSE(excel.connected());
}

TEST(CalcBackendOnOffice, ErrorCellsReadAsTheirTextAndFormatCodesAreLocaleFree) {
    const std::optional<OfficeAddress> office = testing::test_office();
    VELMORA_NEED_OFFICE(office);
    CalcBackend backend(*office);
    backend.add_workbook();
    Block numbers(1, 2);
    numbers.at(1, 1) = SheetValue::of_number(1234.5);
    numbers.at(1, 2) = SheetValue::of_number(45000);
    backend.set_values(CellRange{1, 2, 1, 1}, numbers);
    backend.set_number_format(CellRange{1, 1, 1, 1}, "0.000");
    backend.set_number_format(CellRange{2, 2, 1, 1}, std::string(date_cell_format));
    backend.release();
    testing::put_formula(*office, 3, 1, "=1/0");
    testing::put_formula(*office, 4, 1, "=A1*2");

    EXPECT_EQ(testing::shown_text(*office, 1, 1), "1234.500");
    EXPECT_EQ(testing::shown_text(*office, 2, 1), "15 March 2023");
    const Block read = backend.values(CellRange{1, 4, 1, 1});
    EXPECT_EQ(read.at(1, 3), SheetValue::of_text("#DIV/0!"));
    EXPECT_EQ(read.at(1, 4), SheetValue::of_number(2469)) << "a formula reads as its value";
    backend.release();
}

TEST(CalcBackendOnOwnOffice, AFrozenOrLostOfficeEndsTheActionAndReleasesTheLink) {
    VELMORA_NEED_OFFICE(testing::test_office());
    testing::OwnOffice office;
    CalcBackend backend(office.address(), 1500ms);
    TExcelcom excel(backend);
    ASSERT_TRUE(excel.testconnection());
    excel.newbook();
    EXPECT_FALSE(backend.attached());

    excel.connect();
    office.signal(SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_of([&] { excel.readblock(1, 2, 1, 2); }),
              "LibreOffice Calc did not answer within 1 seconds; the action was given up and "
              "the link released.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(backend.attached());
    excel.disconnect();
    office.signal(SIGCONT);

    // Killed while attached: the next call fails and lets go, and so does the large write
    // whose connection breaks under it.
    Block block(200000, 5);
    for (int r = 1; r <= block.rows(); ++r) {
        for (int c = 1; c <= 5; ++c) block.at(r, c) = SheetValue::of_text("text of a cell");
    }
    excel.connect();
    office.signal(SIGKILL);
    EXPECT_EQ(failure_of([&] { excel.writeblock(1, 5, 1, 200000, block); }),
              "LibreOffice Calc closed or lost the connection during the action; the action was "
              "ended.");
    EXPECT_FALSE(backend.attached());
    excel.disconnect();
    EXPECT_EQ(failure_of([&] { excel.testconnection(); }).substr(0, 18), "first start Excel\n");
}

}  // namespace
}  // namespace velmora
