#include "engine/csv_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "thread_counts.h"

namespace velmora {
namespace {

TEST(CsvIo, DetectsTheDelimiterOfTheFirstLineOutsideQuotes) {
    // The delimiter that occurs most often in the first line wins: a;b,c;d has two semicolons
    // against one comma. A first line without any of the three, or an empty text, falls back to
    // the comma.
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
    // Blanks around a field are kept, empty lines give no row, and a short row is not filled up.
    // The literal of the byte order mark is split from the text after it because a hex escape
    // takes in every hex digit that follows, so a directly following a would become part of it.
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
            // rfind with position 0 can match at the start only, so this tests for a prefix and
            // leaves the rest of the message free.
            EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
        }
    }
}

TEST(CsvIo, QuotesOnlyWhereNeeded) {
    // Whether a field needs quotes depends on the delimiter: 1,5 is quoted in a comma text but not
    // in a semicolon text. A lone carriage return needs them too, as it would read as a line end.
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
        // The header line holds two delimiters and no quotes, so the text can be read back without
        // being told its delimiter.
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
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmora_csv_io_test." + std::to_string(::getpid()));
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

// A scratch folder of its own for one test, named also by the process, so that test
// programs of other builds running at the same time keep out of it.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const char* name)
        : path(std::filesystem::temp_directory_path() /
               (std::string(name) + "." + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

std::string file_text(const std::string& path) {
    // Binary mode keeps CR LF and LF apart on platforms that translate line ends. A file that
    // cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of parse_csv cut or filled up to the first row's width: what the columns hold.
std::vector<CsvRow> cut_to_header(std::vector<CsvRow> rows) {
    // The first pass resizes rows[0] to its own size, so the width stays fixed for the rows after
    // it. Without rows the body never runs and rows[0] is not touched.
    for (auto& row : rows) row.resize(rows[0].size());
    return rows;
}

std::vector<CsvRow> rows_of(const std::vector<TextColumn>& columns) {
    // The first column sets the number of rows, so the columns must be equally long. No columns
    // give no rows, like the reading of an empty text.
    std::vector<CsvRow> rows(columns.empty() ? 0 : static_cast<size_t>(columns[0].size()));
    for (const auto& column : columns) {
        EXPECT_EQ(column.size(), columns[0].size());
        for (int r = 0; r < column.size(); ++r) rows[r].emplace_back(column[r]);
    }
    return rows;
}

// A text of many lines, several hundred kilobytes, with quoted fields that hold the
// delimiter, quotes and line breaks, so that lines cross every boundary of the reading.
std::string long_text(char delimiter) {
    std::string text = std::string("plate") + delimiter + "note" + delimiter + "N0\n";
    for (int r = 1; r <= 30000; ++r) {
        text += "p" + std::to_string(r % 37) + delimiter;
        // Every fifth row takes two lines, because its note holds a line break inside the quotes.
        // The doubled quotes around b read back as single ones.
        text += r % 5 == 0 ? "\"a" + std::string(1, delimiter) + " \"\"b\"\"\nc\""
                           : " x" + std::to_string(r);
        text += delimiter + std::to_string(r) + (r % 3 == 0 ? "\r\n" : "\n");
    }
    return text;
}

TEST(CsvIo, ColumnsHoldWhatTheRowsHold) {
    const ScratchFolder folder("velmora_csv_columns_test");
    const std::string path = (folder.path / "t.csv").string();
    // Rows count from the header as 0, so an overlong_row of 0 can stand for none. overlong_fields
    // is the number of fields in that row, not just of those beyond the header.
    struct Case {
        std::string text;
        int overlong_row;
        int overlong_fields;
    };
    // Under the header a,b, row 1 is too long but blank there, row 2 is reported with its 5
    // fields, and row 3 is not, since the first one counts. The last text adds a row after 30000
    // data rows, hence 30001: rows are counted, not lines.
    const Case cases[] = {
        {"\xEF\xBB\xBFplate;N0\r\n1;0,5\r\n", 0, 0},
        {"a,b,c\n1\n2,3\n\n4,5,6\n", 0, 0},
        // Fields beyond the header: blank ones are dropped, the first filled one is named.
        {"a,b\n1,2, ,\t\n3,4,5,6,7\n8,9,x\n", 2, 5},
        {"\"x,y\",\"two\nlines\"\n\"\"\"q\"\"\",\n", 0, 0},
        {"a\tb\n1\t2\n", 0, 0},
        {long_text(','), 0, 0},
        {long_text(';'), 0, 0},
        {long_text(',') + "1,2,3,filled\n", 30001, 4},
    };
    for (const auto& c : cases) {
        write_text_file(path, c.text);
        const CsvColumns read = read_csv_columns(path);
        const auto rows = read_csv_file(path);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both tables; the message
        // holds just the first 40 characters of the text.
        EXPECT_TRUE(rows_of(read.columns) == cut_to_header(rows)) << c.text.substr(0, 40);
        EXPECT_EQ(read.overlong_row, c.overlong_row) << c.text.substr(0, 40);
        EXPECT_EQ(read.overlong_fields, c.overlong_fields) << c.text.substr(0, 40);
    }
    write_text_file(path, "");
    EXPECT_TRUE(read_csv_columns(path).columns.empty());
}

// How a random text of csv_text quotes its fields.
enum class Quoting { none, some, malformed };

// A CSV text of a few megabytes, so that it is read in several pieces: fields of letters,
// blanks, the other delimiters and UTF-8 bytes; short, long and overlong rows; LF, CR LF
// and CR line ends and empty lines; rows ending in the delimiter. With quoting, some fields
// are quoted and hold the delimiter, line breaks and doubled quotes; malformed, one field
// late in the text is what a strict reader refuses. Filled fields beyond the header's width
// appear only from `filled_extra_from` on (as a share of the rows), so the first of them may
// lie in any piece.
std::string csv_text(std::mt19937& random, char delimiter, double filled_extra_from,
                     Quoting quoting) {
    // Gives 0 to n - 1, for n above 0. The standard fixes the numbers of mt19937 but not those of
    // its distributions, so the remainder gives the same texts with each library.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int width = 1 + pick(6);
    std::string text = pick(4) == 0 ? "\xEF\xBB\xBF" : "";
    if (pick(4) == 0) text += "\n\r\n";
    for (int c = 0; c < width; ++c) {
        text += (c > 0 ? std::string(1, delimiter) : "") + "h" + std::to_string(c);
    }
    // The bytes are drawn one by one, so the two bytes of the last character also appear apart;
    // the readers have to pass them on unchanged.
    const std::string pool = std::string("abcXYZ019 ._-,;\t") + "\xC3\xA9";
    const char* const line_ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n"};
    const char* const inside_quotes[] = {"\"\"", "\n", "\r\n", ",", ";", "\t", "x"};
    // A quote inside an unquoted field, text after a closing quote, and a doubled quote that
    // leaves the field open. The third adds three quotes to a text whose other fields hold an even
    // number, so the quotes cannot pair up by the end.
    const char* const malformations[] = {"ab\"c", "\"ab\"c", "\"ab\"\" "};
    const int rows = 60000 + pick(40000);
    // Lies in the second half: with 60000 rows, between 30000 and 59999. The value -1 matches no
    // row.
    const int malformed_row = quoting == Quoting::malformed ? rows / 2 + pick(rows / 2) : -1;
    for (int r = 0; r < rows; ++r) {
        // The line end comes before the row because the header was written without one. A plain LF
        // gets 0.7 + 0.3 / 5 = 76 % of the draws, the other four 6 % each.
        text += line_ends[pick(10) < 7 ? 0 : pick(5)];
        const bool late = r >= filled_extra_from * rows;
        // From two fields fewer to two more than the header has, but at least one: a header of one
        // field gives rows of 1 to 3.
        const int fields = std::max(1, width + pick(5) - 2);
        for (int f = 0; f < fields; ++f) {
            if (f > 0) text += delimiter;
            std::string field;
            for (int k = pick(f == 0 ? 12 : 6); k > 0; --k) {
                const char c = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
                // Leaving out the delimiter keeps the number of fields as drawn; the other two
                // delimiters stay in as plain text.
                if (c != delimiter) field += c;
            }
            // Beyond the header's width only blanks, until the late rows.
            if (f >= width && !(late && pick(50) == 0)) field = std::string(field.size(), ' ');
            // The first field is used because each row has one. This branch comes before the
            // quoting so that the malformed text is not wrapped in quotes.
            if (r == malformed_row && f == 0) {
                field = malformations[pick(3)];
            } else if (quoting != Quoting::none && pick(4) == 0) {
                std::string quoted = "\"";
                // Zero rounds leave a quoted empty field. The field holds no quote itself and the
                // pieces add quotes in pairs, so the result is well formed.
                for (int k = pick(4); k > 0; --k) quoted += field + inside_quotes[pick(7)];
                field = quoted + "\"";
            }
            text += field;
        }
        if (pick(20) == 0) text += delimiter;
    }
    if (pick(2) == 0) text += "\n";
    return text;
}

TEST(CsvIo, TextsReadIntoColumnsAsIntoRows) {
    const ScratchFolder folder("velmora_csv_texts_test");
    const std::string path = (folder.path / "t.csv").string();
    std::mt19937 random(2024);
    const char delimiters[] = {',', ';', '\t'};
    const Quoting quotings[] = {Quoting::none, Quoting::some, Quoting::malformed};
    for (int round = 0; round < 12; ++round) {
        const char delimiter = delimiters[round % 3];
        // Rounds 0 to 3 have no quotes, 4 to 7 some, 8 to 11 a malformed field. As the delimiter
        // goes by round % 3, each way of quoting meets all three delimiters.
        const Quoting quoting = quotings[round / 4];
        SCOPED_TRACE("round " + std::to_string(round));
        write_text_file(path, csv_text(random, delimiter, round % 2 == 0 ? 0.9 : 0.1, quoting));
        if (quoting == Quoting::malformed) {
            std::string rows_error, columns_error;
            try {
                read_csv_file(path);
            } catch (const CsvError& e) {
                rows_error = e.what();
            }
            try {
                read_csv_columns(path);
            } catch (const CsvError& e) {
                columns_error = e.what();
            }
            // Without this check, two readers that both accept the text would pass with two equal,
            // empty messages.
            EXPECT_NE(rows_error, "");
            EXPECT_EQ(columns_error, rows_error);
            continue;
        }
        const CsvColumns read = read_csv_columns(path);
        const auto rows = read_csv_file(path);
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(rows_of(read.columns) == cut_to_header(rows));
        int overlong_row = 0, overlong_fields = 0;
        // Works out the expected values from the rows: the first row with a field beyond the
        // header's width that is not blank. The search ends once overlong_row is set, which works
        // because data rows start at 1.
        for (size_t r = 1; r < rows.size() && overlong_row == 0; ++r) {
            for (size_t f = rows[0].size(); f < rows[r].size(); ++f) {
                if (rows[r][f].find_first_not_of(" \t\r\n") == std::string::npos) continue;
                overlong_row = static_cast<int>(r);
                overlong_fields = static_cast<int>(rows[r].size());
                break;
            }
        }
        EXPECT_EQ(read.overlong_row, overlong_row);
        EXPECT_EQ(read.overlong_fields, overlong_fields);
    }
    // Texts of line ends only, ending in a delimiter without a line end, or with quoted
    // fields at the ends of rows and of the text.
    for (const std::string text : {"\n\r\n", "a,b\n1,", "a\r\r1\r\n,\n", "\"a\"\n\"\"\r\n\"x\"\"\"",
                                   "a,\"b\nc\"\r\n\"1\",\"\"\n"}) {
        write_text_file(path, text);
        EXPECT_TRUE(rows_of(read_csv_columns(path).columns) == cut_to_header(read_csv_file(path)))
            << text;
    }
}

// The cell limit counts the cells of every piece of a long quote-free text.
TEST(CsvIo, QuoteFreeTextsAreRefusedPastTheCellLimit) {
    const ScratchFolder folder("velmora_csv_quote_free_limit_test");
    const std::string path = (folder.path / "t.csv").string();
    std::string text = "a\n";
    // With the header this makes exactly max_csv_cells lines of one cell each, the largest number
    // still accepted; the line added further down is the first too many.
    for (size_t k = 1; k < max_csv_cells; ++k) text += "x\n";
    write_text_file(path, text);
    EXPECT_EQ(read_csv_columns(path).columns.at(0).size(), static_cast<int>(max_csv_cells));
    write_text_file(path, text + "y\n");
    try {
        read_csv_columns(path);
        ADD_FAILURE() << "no error past the cell limit";
    } catch (const CsvError& e) {
        // The whole message is compared with the number written out, so this text has to follow a
        // change of max_csv_cells or of the wording.
        EXPECT_EQ(std::string(e.what()), path +
                                             ": it holds more than 10000000 cells, more than "
                                             "the program can hold");
    }
}

TEST(CsvIo, ColumnReadingRefusesWhatRowReadingRefuses) {
    const ScratchFolder folder("velmora_csv_columns_errors_test");
    const std::string path = (folder.path / "t.csv").string();
    // The malformed line lies far behind the start, so its number counts every line.
    const std::string late_quote = long_text(',') + "1,2\"x,3\n";
    const std::string open_quote = long_text(',') + "1,\"open\n";
    // long_text has 1 header line, 30000 rows and 6000 extra lines from the break in every fifth
    // row, 36001 in all, so the added line is number 36002. In the last text a single row of
    // max_csv_cells + 6 empty fields passes the limit.
    const std::pair<std::string, std::string> cases[] = {
        {late_quote, path + ": line 36002: "},
        {"a,b\n1,2\"x\n", path + ": line 2: "},
        {open_quote, path + ": a quoted field is not closed before the end of the file"},
        {std::string(max_csv_cells + 5, ','), path + ": it holds more than 10000000 cells"},
    };
    for (const auto& [text, start] : cases) {
        write_text_file(path, text);
        for (int way = 0; way < 2; ++way) {
            try {
                if (way == 0) {
                    read_csv_columns(path);
                } else {
                    read_csv_file(path);
                }
                ADD_FAILURE() << "no error for " << start;
            } catch (const CsvError& e) {
                EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
            }
        }
    }
    EXPECT_THROW(read_csv_columns((folder.path / "absent.csv").string()), CsvError);
    EXPECT_THROW(read_csv_columns(folder.path.string()), CsvError);
}

class LongCsv : public testing::AtThreads {};

// Read too: the text is cut into pieces that the threads split into columns.
TEST_P(LongCsv, StreamedTableIsTheFormattedTableAndReadsBack) {
    const ScratchFolder folder("velmora_csv_write_test");
    const std::string path = (folder.path / "out.csv").string();
    // Long enough to be written in rounds of runs of rows on several threads, the last
    // round partial, with fields that need quotes.
    DataTable table(3, 300001);
    for (int r = 0; r < table.row_count(); ++r) {
        table.set_cell(0, r, std::to_string(r));
        table.set_cell(1, r, r % 7 == 0 ? "say \"hi\", then\nleave" : "plain text of a case");
        table.set_cell(2, r, r % 2 ? "1,5" : "");
    }
    write_text_file(path, "old");
    for (char delimiter : {',', ';'}) {
        write_csv_file(path, table, delimiter);
        EXPECT_EQ(file_text(path), format_csv(table, delimiter));
        const CsvColumns read = read_csv_columns(path);
        ASSERT_EQ(read.columns.size(), 3u);
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(read.columns[static_cast<size_t>(c)] == table.column(c));
    }
    // A failed write leaves neither a partial file nor a temporary one.
    const std::string unwritable = (folder.path / "no" / "dir.csv").string();
    EXPECT_THROW(write_csv_file(unwritable, table, ','), CsvError);
    std::filesystem::permissions(
        folder.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(folder.path.c_str(), W_OK) != 0) {
        EXPECT_THROW(write_csv_file(path, table, ';'), CsvError);
        EXPECT_EQ(file_text(path), format_csv(table, ';'));
    }
    std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                            std::filesystem::directory_iterator()),
              1);
}

VELMORA_AT_THREAD_COUNTS(LongCsv);

}  // namespace
}  // namespace velmora
