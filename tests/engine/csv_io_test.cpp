#include "engine/csv_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace velmora {
namespace {

TEST(CsvIo, DetectsTheDelimiterOfTheFirstLineOutsideQuotes) {
    const std::pair<const char*, char> cases[] = {
        {"plate,target,N0\n1,a,2", ','},
        {"plate;target;N0\r\n1;a;2,5", ';'},
        {"plate\ttarget\tN0\n1\ta\t2", '\t'},
        {"\xEF\xBB\xBFplate;N0\n", ';'},
        {"\"a,b\";\"c,d\";e\n", ';'},  // commas inside quotes do not count
        {"\"a;b;c\",d\n", ','},
        {"N0\n1;2;3;4\n", ','},  // only the first line decides
        {"a;b,c;d\n", ';'},
        {"", ','},
    };
    for (const auto& [text, delimiter] : cases) {
        EXPECT_EQ(detect_csv_delimiter(text), delimiter) << text;
    }
}

TEST(CsvIo, ParsesQuotingLineEndsAndByteOrderMark) {
    struct Case {
        const char* text;
        char delimiter;
        std::vector<CsvRow> rows;
    };
    const Case cases[] = {
        {"a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
        {"a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}},
        {"a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
        {"\xEF\xBB\xBF"
         "a;b\n1;2\n",
         ';',
         {{"a", "b"}, {"1", "2"}}},
        {"\"x, y\",\"say \"\"hi\"\"\"\n", ',', {{"x, y", "say \"hi\""}}},
        {"\"two\nlines\",b\r\n", ',', {{"two\nlines", "b"}}},
        {"a,,c,\n", ',', {{"a", "", "c", ""}}},
        {" a , b \n", ',', {{" a ", " b "}}},
        {"a\tb c\n", '\t', {{"a", "b c"}}},
        {"a,b\n\n1,2\n\n", ',', {{"a", "b"}, {"1", "2"}}},
        {"a,b\n1\n", ',', {{"a", "b"}, {"1"}}},
        {"caf\xC3\xA9,\xC2\xB5l\n", ',', {{"caf\xC3\xA9", "\xC2\xB5l"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_csv(c.text, c.delimiter, "t.csv"), c.rows) << c.text;
}

TEST(CsvIo, MalformedQuotingNamesTheSourceAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"a,b\n1,2\"x\n", "t.csv: line 2"},
        {"a,b\n\"open,2\n3,4\n", "t.csv: a quoted field is not closed"},
    };
    for (const auto& [text, start] : cases) {
        try {
            parse_csv(text, ',', "t.csv");
            ADD_FAILURE() << "no error for " << text;
        } catch (const CsvError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
        }
    }
}

TEST(CsvIo, QuotesOnlyWhereNeeded) {
    const std::tuple<const char*, char, const char*> cases[] = {
        {"plain", ',', "plain"},
        {"1,5", ',', "\"1,5\""},
        {"1,5", ';', "1,5"},
        {"a;b", ';', "\"a;b\""},
        {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"two\nlines", ',', "\"two\nlines\""},
        {"cr\r", '\t', "\"cr\r\""},
        {"", ',', ""},
    };
    for (const auto& [text, delimiter, field] : cases) EXPECT_EQ(csv_field(text, delimiter), field);
}

TEST(CsvIo, WrittenTableReadsBackUnchanged) {
    DataTable table(3, 3);
    const char* cells[3][3] = {
        {"case", "included", "note"}, {"1", "1", "a, \"quoted\" text"}, {"2", "", "line\nbreak"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) table.set_cell(c, r, cells[r][c]);
    }
    for (char delimiter : {',', ';', '\t'}) {
        const std::string text = format_csv(table, delimiter);
        EXPECT_EQ(detect_csv_delimiter(text), delimiter);
        const auto rows = parse_csv(text, delimiter, "t.csv");
        ASSERT_EQ(rows.size(), 3u);
        for (int r = 0; r < 3; ++r) {
            ASSERT_EQ(rows[r].size(), 3u);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(rows[r][c], cells[r][c]);
        }
    }
}

TEST(CsvIo, FilesAreReadWithTheirDelimiterAndErrorsNameThem) {
    const auto dir = std::filesystem::temp_directory_path() / "velmora_csv_io_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "plate.csv").string();
    write_text_file(path, "\xEF\xBB\xBFplate;N0\r\n1;0,5\r\n");
    EXPECT_EQ(read_csv_file(path), (std::vector<CsvRow>{{"plate", "N0"}, {"1", "0,5"}}));

    for (const std::string& unreadable : {(dir / "absent.csv").string(), dir.string()}) {
        try {
            read_csv_file(unreadable);
            ADD_FAILURE() << "no error for " << unreadable;
        } catch (const CsvError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("cannot read '" + unreadable + "'", 0), 0u)
                << e.what();
        }
    }
    const std::string unwritable = (dir / "no" / "such" / "dir.csv").string();
    EXPECT_THROW(write_text_file(unwritable, "x"), CsvError);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora
