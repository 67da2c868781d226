// Crafted workbook files, each a few hundred bytes on disk, that once crashed the readers
// or drove them to gigabytes of memory. Each is opened in a child process whose peak
// memory is measured; with VELMORA_WORKBOOK_FUZZ_CORPUS set the files are also left there
// as seeds of the workbook fuzzer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures.h"
#include "spreadsheet/workbook_store.h"
#include "support/child_process.h"

namespace velmora {
namespace {

using testing::TempDir;

// Reserving the full size first avoids regrowing the text, which matters for the pieces repeated
// millions of times below.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

std::string ods_table(const std::string& rows) {
    return "<table:table table:name=\"t\">" + rows + "</table:table>";
}

std::string ods_text_cell(const std::string& paragraph) {
    return "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + paragraph +
           "</text:p></table:table-cell></table:table-row>";
}

// A one-cell sheet whose cell has the number style `number`.
testing::Entries ods_styled_number(const std::string& number) {
    // The cell reaches the number format in two steps: its style c names the data style N, and N
    // holds the given number element. Both names must match for the format to be read at all.
    const std::string styles =
        "<number:number-style style:name=\"N\">" + number +
        "</number:number-style>"
        "<style:style style:name=\"c\" style:family=\"table-cell\" style:data-style-name=\"N\"/>";
    return testing::ods_entries(
        ods_table("<table:table-row><table:table-cell table:style-name=\"c\" "
                  "office:value-type=\"float\" office:value=\"1.5\"/></table:table-row>"),
        styles);
}

struct Crafted {
    const char* what;
    const char* file;  // name of the file, its extension telling the reader
    std::function<testing::Entries()> entries;
    // The first cell's text when the file must open, else a part of the refusal.
    const char* opened_text;
    const char* refusal;
    // Whether the file is left as a fuzzer seed: a file that takes seconds to read
    // without sanitizers would exceed the fuzzer's time limit for one input.
    bool seed = true;
};

// Opens the file and describes the outcome: "opened: <text of A1>" or the refusal.
std::string open_and_describe(const std::string& path) {
    WorkbookStore store;
    try {
        Workbook& workbook = store.open_file(path);
        // The sheet counts from 1 and takes the column before the row, while the sheets of a book
        // count from 0.
        const SheetValue value = workbook.sheet(0).value(1, 1);
        std::ostringstream text;
        // A text is given as it is and a number through std::to_string, so 1.5 reads 1.500000. The
        // length of the format is added because an oversized digit count would show there.
        text << "opened: " << (value.kind == SheetValue::Kind::text ? value.text : "")
             << (value.kind == SheetValue::Kind::number ? std::to_string(value.number) : "")
             << " | format " << workbook.sheet(0).number_format(1, 1).size();
        return text.str();
    } catch (const SpreadsheetError& error) {
        // The refusal is returned as text because an exception cannot cross from the child process
        // to the test.
        return std::string("refused: ") + error.what();
    }
}

TEST(CraftedWorkbooks, NeitherCrashNorExhaustMemory) {
    const std::string nested_spans =
        repeated("<text:span>", 100000) + "deep" + repeated("</text:span>", 100000);
    const std::vector<Crafted> cases = {
        {"100,000 nested spans in one cell", "spans.ods",
         [&] { return testing::ods_entries(ods_table(ods_text_cell(nested_spans))); },
         "opened: deep", nullptr},
        {"400,000 nested row groups", "row_groups.ods",
         [] {
             return testing::ods_entries(ods_table(repeated("<table:table-row-group>", 400000) +
                                                   ods_text_cell("inside") +
                                                   repeated("</table:table-row-group>", 400000)));
         },
         "opened: inside", nullptr},
        {"1,000,000 nested column groups", "column_groups.ods",
         [] {
             return testing::ods_entries(ods_table(
                 repeated("<table:table-column-group>", 1000000) + "<table:table-column/>" +
                 repeated("</table:table-column-group>", 1000000) + ods_text_cell("after")));
         },
         "opened: after", nullptr},
        {"two billion integer digits", "integers.ods",
         [] {
             return ods_styled_number("<number:number number:min-integer-digits=\"2000000000\"/>");
         },
         "opened: 1.5", nullptr},
        {"two billion decimal places", "decimals.ods",
         [] { return ods_styled_number("<number:number number:decimal-places=\"2000000000\"/>"); },
         "opened: 1.5", nullptr},
        {"two billion exponent digits", "exponent.ods",
         [] {
             return ods_styled_number(
                 "<number:scientific-number number:decimal-places=\"2000000000\" "
                 "number:min-exponent-digits=\"2000000000\"/>");
         },
         "opened: 1.5", nullptr},
        {"a million rows of 2,000 blanks", "blank_rows.ods",
         [] {
             return testing::ods_entries(ods_table(
                 "<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
                 "office:value-type=\"string\"><text:p>x<text:s text:c=\"2000\"/>x</text:p>"
                 "</table:table-cell></table:table-row>"));
         },
         nullptr, "MB of text, more than the program can hold"},
        {"one cell of 20,000 runs of 32,767 blanks", "blank_cell.ods",
         [] {
             return testing::ods_entries(
                 ods_table(ods_text_cell("x" + repeated("<text:s text:c=\"32767\"/>", 20000))));
         },
         nullptr, "MB of text, more than the program can hold"},
        {"3,000 cells sharing a text of 100 KB", "shared.xlsx",
         [] {
             return testing::xlsx_entries(
                 "<row r=\"1\">" + repeated("<c t=\"s\"><v>0</v></c>", 3000) + "</row>",
                 "<si><t>" + std::string(100000, 'x') + "</t></si>");
         },
         nullptr, "MB of text, more than the program can hold"},
        {"seventeen million attributes", "attributes.xlsx",
         [] {
             return testing::xlsx_entries("<row r=\"1\" " + repeated("a=\"\" ", 17000000) + "/>");
         },
         nullptr, "a tag longer than 16 MB", false},
        {"seventeen million empty cells", "tags.xlsx",
         [] {
             return testing::xlsx_entries("<row r=\"1\"><c><v>1</v></c>" +
                                          repeated("<c/>", 17000000) + "</row>");
         },
         "opened: 1.0", nullptr, false},
    };
    TempDir dir;
    const char* corpus = std::getenv("VELMORA_WORKBOOK_FUZZ_CORPUS");
    if (corpus != nullptr) {
        std::filesystem::create_directories(corpus);
        testing::write_text((std::filesystem::path(corpus) / "table.csv.part").string(),
                            "\x03name;value\n\"a;b\";1,5\n");
    }
    for (const Crafted& c : cases) {
        const std::string path = dir.file(c.file);
        testing::write_zip(path, c.entries());
        EXPECT_LT(std::filesystem::file_size(path), 200000u) << c.what;
        if (corpus != nullptr && c.seed) {
            // The file as it is; and a small .ods content by itself, after the byte that
            // tells the fuzzer what follows.
            std::filesystem::create_directories(corpus);
            std::filesystem::copy_file(path, std::filesystem::path(corpus) / c.file,
                                       std::filesystem::copy_options::overwrite_existing);
            const testing::Entries entries = c.entries();
            const auto content = entries.find("content.xml");
            if (content != entries.end() && content->second.size() < 4096) {
                testing::write_text((std::filesystem::path(corpus) / c.file).string() + ".part",
                                    std::string(1, '\0') + content->second);
            }
        }
        const ChildOutcome outcome = run_in_child([&] { return open_and_describe(path); });
        if (!outcome.exited) {
            ADD_FAILURE() << c.what << ": ended by signal " << outcome.signal;
            continue;
        }
        if (c.opened_text != nullptr) {
            EXPECT_EQ(outcome.text.rfind(c.opened_text, 0), 0u) << c.what << ": " << outcome.text;
            // A format of at most 30 digits in each place.
            const size_t format = outcome.text.find(" | format ");
            ASSERT_NE(format, std::string::npos) << c.what;
            EXPECT_LT(std::stoul(outcome.text.substr(format + 10)), 100u) << c.what;
        } else {
            EXPECT_NE(outcome.text.find(c.refusal), std::string::npos)
                << c.what << ": " << outcome.text;
        }
        EXPECT_LT(outcome.peak_kb, 700L << 10) << c.what;
    }
}

}  // namespace
}  // namespace velmora
