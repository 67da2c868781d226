/*
 * Checks two scans of RDML text: one takes the format version from the root element's line, the
 * other decides whether the numbers use a comma or a full stop. Tables of small inputs pin the
 * edge cases. For random text the expected answer comes from a slow reference: literal_lines
 * splits the text, literal_tokens splits a line, and literal_version and literal_separator build
 * on them. Further tests cover tags that appear when text is removed, the running time on one huge
 * line, and the functions that take a file path and throw when the file cannot be read.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <random>

#include "rdml/rdml_error.h"
#include "rdml/rdml_scan.h"
#include "zip_fixture.h"

namespace velmora {
namespace {

// `count` lines of filler text before what follows.
std::string filler(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "<!-- line -->\n";
    return text;
}

TEST(RdmlVersionTest, ReadsTheVersionFromTheRootElementLine) {
    const std::string root = "<rdml xmlns=\"http://www.rdml.org\" version=\"1.2\">";
    // The tag name is the first token and a=1 to i=9 are nine more, so version is the eleventh,
    // the last one looked at. The next string adds j=10 and pushes it to the twelfth.
    const std::string eleven_tokens = "<rdml a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 version=\"1.1\">";
    const std::string twelve_tokens =
        "<rdml a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 version=\"1.1\">";
    // Two kinds of failure are kept apart: "not found" means that no root line was met, an empty
    // version that the root line was met but gave no value. A declaration glued to the root shares
    // its token, so no token equals the root tag. With a space between them the root is
    // recognised, but the declaration's version token comes first and 1.0 is the answer.
    const struct {
        const char* title;
        std::string text;
        std::string version;
    } cases[] = {
        {"root on the second line", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root, "1.2"},
        {"root on the eleventh line", filler(10) + root, "1.2"},
        {"root on the twelfth line", filler(11) + root, "not found"},
        {"declaration glued to the root", "<?xml version=\"1.0\"?>" + root, "not found"},
        {"declaration before the root with a space", "<?xml version=\"1.0\"?> " + root, "1.0"},
        {"root in capitals", "<RDML version=\"1.1\">", "1.1"},
        {"no version attribute", "<rdml xmlns=\"http://www.rdml.org\">", ""},
        {"spaces around the equals sign", "<rdml version = \"1.2\">", ""},
        {"single quotes", "<rdml version='1.0'>", "1.0"},
        {"version in the eleventh token", eleven_tokens, "1.1"},
        {"version in the twelfth token", twelve_tokens, ""},
        {"short value", "<rdml version=\"1\">", "1\">"},
        {"quoted token keeps its inner blanks", "<rdml \"x version  1.1\">", "1.1"},
        {"doubled quote inside a quoted token", "<rdml \"say \"\"version\"\" 1.2\">", "1.2"},
        {"quoted token open to the end of the line", "<rdml \"version=\"\"1.0", "1.0"},
        {"quote right after a token starts a new one", "<rdml a\"b version=\"1.1\"", "1.1"},
        {"tabs and control characters separate", "<rdml\tversion=\"1.2\"\x01x", "1.2"},
        {"a NUL ends the line", std::string("<rdml \0version=\"1.2\"", 20), ""},
        {"root token after the version", "version=\"1.1\" <rdml", "1.1"},
        {"carriage returns only", "<?xml version=\"1.0\"?>\r" + root, "1.2"},
        {"carriage return and line feed", "<?xml version=\"1.0\"?>\r\n\r\n" + root, "1.2"},
        {"byte order mark", "\xEF\xBB\xBF" + root, "1.2"},
        {"prefixed root is no root line",
         "<r:rdml xmlns:r=\"http://www.rdml.org\" version=\"1.2\">", "not found"},
        {"empty document", "", "not found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rdml_version_of_text(c.text), c.version) << c.title;
    }
}

// The full stop is also the answer when nothing is found, so rows expecting it cannot tell a found
// point from the default. The rows expecting a comma are the ones that prove that a number was
// reached.
TEST(InputSeparatorTest, TakesTheFirstNumberWithASeparator) {
    std::string integers_then_point;
    for (int i = 0; i < 1000; ++i) integers_then_point += "<cq>" + std::to_string(i) + "</cq>\n";
    const struct {
        const char* title;
        std::string text;
        char separator;
    } cases[] = {
        {"full stop in a cq", "<data><cq>23.5</cq></data>", '.'},
        {"integers, then a comma", "<cq>20</cq>\n<cq>21</cq>\n<cq>22,5</cq>", ','},
        {"integers only", "<cq>20</cq>\n<cq>21</cq>", '.'},
        {"no numbers", "<rdml version=\"1.2\"></rdml>", '.'},
        {"fluor wins over an earlier cq",
         "<cq>23.5</cq>\n<adp><cyc>1</cyc><fluor>12,5</fluor></adp>", ','},
        {"later fluor on the same line", "<cq>23,5</cq>\n<fluor>1</fluor><fluor>2.5</fluor>", '.'},
        {"pair split over two lines", "<cq>23.5\n</cq>", '.'},
        {"comma split over two lines", "<cq>23,5\n</cq>", '.'},
        {"closing tag before the opening one", "</cq><cq>2.5</cq>", '.'},
        {"both characters", "<cq>1,234.5</cq>", '.'},
        {"point on line 1001", integers_then_point + "<cq>2.5</cq>", '.'},
        {"point on line 1002", integers_then_point + "<cq>7</cq>\n<cq>2.5</cq>", '.'},
        {"comma on line 1002", integers_then_point + "<cq>7</cq>\n<cq>2,5</cq>", ','},
        {"integers on 1001 lines", integers_then_point + "<cq>7</cq>\n", '.'},
        {"prefixed cq with a comma", "<r:cq>30,25</r:cq>", ','},
        {"prefixed fluor with a point", "<r:cq>30</r:cq><r:fluor>1.5</r:fluor>", '.'},
        {"unprefixed integers before a prefixed comma", "<cq>30</cq><r:cq>1,5</r:cq>", ','},
        {"no prefix before the colon", "<:cq>1,5</:cq>", '.'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input_separator_of_text(c.text), c.separator) << c.title;
    }
}

// The scans written out literally, one whole line and one whole token list at a time,
// with the removal done on a copy of the line.
std::vector<std::string> literal_lines(std::string_view text) {
    // A byte order mark is dropped only at the very start; the same bytes further on stay in the
    // line as ordinary text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            // A carriage return with its line feed is one line end. Without this step the pair
            // would add an empty line and shift the count that literal_version limits to eleven.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    // Text after the last line end still counts as a line, while a text that ends in a line end
    // gets no extra empty one.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> literal_tokens(std::string line) {
    // The line ends at its first NUL. Without one, find gives npos and substr keeps the whole
    // line.
    line = line.substr(0, line.find('\0'));
    // Tab and the other control characters separate tokens just as a space does. Bytes of 0x80 and
    // above are no blanks, whether char is signed (they are negative) or unsigned (they exceed the
    // space).
    const auto blank = [](char c) { return c >= 1 && c <= ' '; };
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    while (i < line.size()) {
        std::string token;
        // A quote opens a quoted token only where a token begins. Inside an unquoted one it is an
        // ordinary character, which is why version="1.2" stays one token with its quotes.
        if (line[i] == '"') {
            for (++i; i < line.size(); ++i) {
                // Two quotes in a row stand for one quote in the token and do not close it, so
                // this test has to come before the one for a closing quote.
                if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                    token += '"';
                    ++i;
                } else if (line[i] == '"') {
                    // Steps past the closing quote. No blank is needed after it: in "a"b the b
                    // begins a token of its own.
                    ++i;
                    break;
                } else {
                    token += line[i];
                }
            }
        } else {
            while (i < line.size() && !blank(line[i])) token += line[i++];
        }
        // An empty quoted token is kept too and counts towards the eleven that literal_version
        // looks at.
        tokens.push_back(token);
        while (i < line.size() && blank(line[i])) ++i;
    }
    return tokens;
}

std::string literal_version(std::string_view text) {
    const std::vector<std::string> lines = literal_lines(text);
    // The first root line within eleven lines decides the answer; later lines are not tried, even
    // when it has no version.
    for (size_t l = 0; l < lines.size() && l < 11; ++l) {
        const std::vector<std::string> tokens = literal_tokens(lines[l]);
        bool root = false;
        for (const std::string& token : tokens) {
            std::string lower = token;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The whole token must equal the root tag in any case, so a prefixed tag does not
            // match. The entire token list is searched here, while the version is looked for in
            // its first eleven tokens.
            root = root || lower == "<rdml";
        }
        if (!root) continue;
        for (size_t t = 0; t < tokens.size() && t < 11; ++t) {
            // In version="1.2" the word, the equals sign and the quote take 9 characters, so the
            // value is the 3 characters from at + 9. A bare "version" has 7, fails the length test
            // and gives an empty result without trying later tokens.
            const size_t at = tokens[t].find("version");
            if (at != std::string::npos)
                return at + 9 < tokens[t].size() ? tokens[t].substr(at + 9, 3) : "";
        }
        return "";
    }
    return "not found";
}

char literal_separator(std::string_view text) {
    const std::vector<std::string> lines = literal_lines(text);
    // One fluor tag anywhere in the text makes the scan ignore cq everywhere, so this needs a full
    // pass before any number is taken.
    bool fluor = false;
    for (const std::string& line : lines)
        fluor = fluor || line.find("<fluor>") != std::string::npos;
    const std::string open = fluor ? "<fluor>" : "<cq>";
    const std::string close = fluor ? "</fluor>" : "</cq>";
    std::string taken;
    for (size_t l = 0; l < lines.size(); ++l) {
        std::string line = lines[l];
        for (;;) {
            const size_t start = line.find(open);
            if (start == std::string::npos) break;
            // Searching from behind the opening tag keeps a closing tag that stands earlier in the
            // line from being paired with it.
            const size_t end = line.find(close, start + open.size());
            if (end == std::string::npos) break;
            taken = line.substr(start, end - start);
            if (taken.find_first_of(".,") != std::string::npos) break;
            // Removes the number with both its tags and searches again from the start of the line,
            // since the text on either side may now join into a new opening tag.
            line.erase(start, end + close.size() - start);
        }
        if (taken.find_first_of(".,") != std::string::npos) break;
    }
    // Judges the last number taken. A comma counts only without a full stop beside it, so 1,234.5
    // gives a full stop, as do integers and a text without numbers.
    return taken.find(',') != std::string::npos && taken.find('.') == std::string::npos ? ',' : '.';
}

TEST(ScanTest, AgreesWithTheLiteralScansOnGeneratedText) {
    // Tags are also offered in halves so that they can form by chance or by removal. No piece
    // holds a colon, because the literal scan knows no prefixed tags; those are covered by the
    // table above. The NUL is built with a length, as a plain literal would end before it.
    const std::vector<std::string> pieces = {"<cq>",
                                             "</cq>",
                                             "<c",
                                             "q>",
                                             "<",
                                             "/",
                                             "cq>",
                                             "1",
                                             ".",
                                             ",",
                                             "<fluor>",
                                             "</fluor>",
                                             "<fl",
                                             "uor>",
                                             "</fl",
                                             "\n",
                                             "\r",
                                             "\r\n",
                                             " ",
                                             "\t",
                                             "\"",
                                             "\"\"",
                                             "version=\"1.2\"",
                                             "version",
                                             "=\"1.0\"",
                                             "<rdml",
                                             "<RDML",
                                             "x",
                                             std::string(1, '\0'),
                                             "\xEF\xBB\xBF"};
    // The fixed seed repeats the same texts on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261221);
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
        // Stops at the first disagreement and prints the text with its control characters escaped.
        ASSERT_EQ(input_separator_of_text(text), literal_separator(text))
            << ::testing::PrintToString(text);
        ASSERT_EQ(rdml_version_of_text(text), literal_version(text))
            << ::testing::PrintToString(text);
    }
}

TEST(ScanTest, RemovalJoinsTheTextAroundATakenNumber) {
    // Removing "<cq>1</cq>" makes "<c" and "q>2.5</cq>" one tag.
    EXPECT_EQ(input_separator_of_text("<c<cq>1</cq>q>2.5</cq>"), '.');
    // The same text with a comma, because the full stop expected above would also be the answer if
    // the joined tag were missed.
    EXPECT_EQ(input_separator_of_text("<c<cq>1</cq>q>2,5</cq>"), ',');
}

TEST(ScanTest, OneLongLineOfIntegersIsScannedInLinearTime) {
    // A document written without line breaks: the tree stands on one line.
    std::string text =
        "<?xml version=\"1.0\"?>\n<rdml xmlns=\"http://www.rdml.org\" version=\"1.2\">";
    // The integers come first and the only separator last, so the scan has to get past all 400000
    // pairs. Erasing each from a copy would move the many megabytes behind it every time.
    for (int i = 0; i < 400000; ++i)
        text += "<adp><cyc>1</cyc><fluor>" + std::to_string(i) + "</fluor></adp>";
    text += "<fluor>7.5</fluor></rdml>";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(input_separator_of_text(text), '.');
    EXPECT_EQ(rdml_version_of_text(text), "1.2");
    // The removal on a copy of the line would take minutes here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ScanFileTest, ScansTheFileAndReportsAnUnreadableOne) {
    testing::ScratchFolder folder;
    const std::string path = folder.file("doc.xml");
    // The number has a comma, so the separator expected below cannot be the default.
    testing::write_file(path,
                        "<?xml version=\"1.0\"?>\n<rdml xmlns=\"http://www.rdml.org\" "
                        "version=\"1.2\">\n<cq>12,25</cq></rdml>");
    EXPECT_EQ(GetRDMLversion(path), "1.2");
    EXPECT_EQ(GetInputSeparator(path), ',');
    EXPECT_THROW(GetRDMLversion(folder.file("absent.xml")), RdmlError);
    EXPECT_THROW(GetInputSeparator(folder.file("absent.xml")), RdmlError);
}

}  // namespace
}  // namespace velmora
