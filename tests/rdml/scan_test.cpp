#include <gtest/gtest.h>

#include "rdml_error.h"
#include "rdml_scan.h"
#include "zip_fixture.h"

namespace velmora {
namespace {

// `count` lines of filler text before what follows.
std::string filler(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "<!-- line -->\n";
    return text;
}

TEST(LineTokensTest, SplitsAtBlanksAndKeepsQuotedStringsWhole) {
    const struct {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"  <rdml\tversion=\"1.2\"  >", {"<rdml", "version=\"1.2\"", ">"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open to the end", {"open to the end"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_tokens(c.line), c.tokens) << c.line;
    }
    EXPECT_EQ(line_tokens(std::string_view("a\0b c", 5)), (std::vector<std::string>{"a"}));
}

TEST(RdmlVersionTest, ReadsTheVersionFromTheRootElementLine) {
    const std::string root = "<rdml xmlns=\"http://www.rdml.org\" version=\"1.2\">";
    const std::string eleven_tokens = "<rdml a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 version=\"1.1\">";
    const std::string twelve_tokens =
        "<rdml a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 version=\"1.1\">";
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
        {"integers only", "<cq>20</cq>\n<cq>21</cq>", ','},
        {"no numbers", "<rdml version=\"1.2\"></rdml>", ','},
        {"fluor wins over an earlier cq",
         "<cq>23.5</cq>\n<adp><cyc>1</cyc><fluor>12,5</fluor></adp>", ','},
        {"later fluor on the same line", "<cq>23,5</cq>\n<fluor>1</fluor><fluor>2.5</fluor>", '.'},
        {"pair split over two lines", "<cq>23.5\n</cq>", ','},
        {"closing tag before the opening one", "</cq><cq>2.5</cq>", '.'},
        {"both characters", "<cq>1,234.5</cq>", '.'},
        {"point on line 1001", integers_then_point + "<cq>2.5</cq>", '.'},
        {"point on line 1002", integers_then_point + "<cq>7</cq>\n<cq>2.5</cq>", ','},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input_separator_of_text(c.text), c.separator) << c.title;
    }
}

TEST(ScanFileTest, ScansTheFileAndReportsAnUnreadableOne) {
    testing::ScratchFolder folder;
    const std::string path = folder.file("doc.xml");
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
