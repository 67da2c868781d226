/*
 * Exercises the RDML document layer from outside: trees are created or parsed from literals,
 * changed and read through RdmlElement and RdmlList, then checked as text, numbers or serialised
 * XML. Where order or written prefixes matter, the tests drop to the underlying pugixml node.
 * Tables of cases run inside a single test, with the case added to the failure message. The number
 * tests hold a ScopedDecimalSeparator while they run, because that setting is process-wide. One
 * test compares the parser with pugixml's own on random input, inside a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/number_text.h"
#include "rdml/rdml_document.h"
#include "rdml/rdml_error.h"
#include "support/child_process.h"
#include "zip_fixture.h"

namespace velmora {
namespace {

// Names of the element children of a node, in document order.
std::vector<std::string> child_names(const RdmlElement& element) {
    // Names come straight from pugixml, so a prefix stays in them ("r:sample"), and a text child
    // would add an empty string.
    std::vector<std::string> names;
    for (pugi::xml_node child : element.node().children()) names.push_back(child.name());
    return names;
}

TEST(RdmlDocumentTest, ChildrenAppearInTheOrderFirstSetOrAdded) {
    RdmlDocument document = RdmlDocument::create("1.2");
    RdmlElement root = document.root();
    root.set_text("dateMade", "today");
    // add() appends at once, so this dye holds the second place even though its id is set
    // afterwards.
    RdmlElement dye = root.items("dye").add();
    dye.set_attribute("id", "SYBR");
    root.set_text("id", "first");
    root.set_text("dateMade", "tomorrow");  // replaced in place
    // child() creates the element when it is missing, so even a call meant for reading changes the
    // tree; find_child() does not.
    RdmlElement created = root.child("experiment");
    EXPECT_EQ(created.text(), "");
    EXPECT_EQ(root.child("experiment").node(), created.node());  // found, not created again
    // Unlike set_text, add() never reuses a child of the same name. The first dye keeps "SYBR" and
    // the new one starts without an id.
    root.add("dye");
    EXPECT_EQ(child_names(root),
              (std::vector<std::string>{"dateMade", "dye", "id", "experiment", "dye"}));
    EXPECT_EQ(root.child_text("dateMade"), "tomorrow");
    EXPECT_EQ(root.items("dye").count(), 2u);
    EXPECT_EQ(root.items("dye").item(0).attribute("id"), "SYBR");
    EXPECT_EQ(root.items("dye").item(1).attribute("id"), "");
}

TEST(RdmlDocumentTest, MissingThingsReadAsEmptyAndPositionsBeyondTheCountFail) {
    RdmlDocument document =
        RdmlDocument::parse("<rdml xmlns=\"http://www.rdml.org\"><sample id=\"S1\"/></rdml>");
    RdmlElement sample = document.root().items("sample").item(0);
    EXPECT_EQ(sample.child_text("description"), "");
    // The same missing child read in two ways: child_text returns an empty string, while child
    // hands back an element whose text is empty.
    EXPECT_EQ(sample.child("description").text(), "");
    EXPECT_EQ(sample.attribute("missing"), "");
    EXPECT_FALSE(document.root().find_child("dye").exists());
    EXPECT_THROW(document.root().items("dye").item(0), RdmlError);
    EXPECT_THROW(document.root().items("sample").item(1), RdmlError);
}

TEST(RdmlDocumentTest, AttributesKeepTheOrderOfFirstSetting) {
    RdmlDocument document = RdmlDocument::create("1.2");
    RdmlElement target = document.root().add("target");
    target.set_attribute("id", "A");
    target.set_attribute("extra", "1");
    // Setting an existing attribute changes its value in place; removing and appending it would
    // give the order extra, id.
    target.set_attribute("id", "B");
    std::vector<std::string> names;
    for (pugi::xml_attribute attribute : target.node().attributes())
        names.push_back(attribute.name());
    EXPECT_EQ(names, (std::vector<std::string>{"id", "extra"}));
    EXPECT_EQ(target.attribute("id"), "B");
}

// pugixml keeps prefixes and xmlns declarations as plain names and attributes, so the namespace
// has to be worked out from the declarations on an element and its ancestors. The ids show which
// elements were taken: where foreign ones are mixed in, only "b" may be found.
TEST(RdmlDocumentTest, ResolvesTheNamespaceByHand) {
    const struct {
        const char* title;
        const char* text;
        size_t samples;
        const char* first_id;
    } cases[] = {
        {"default namespace",
         "<rdml xmlns=\"http://www.rdml.org\"><sample id=\"a\"/><sample id=\"b\"/></rdml>", 2, "a"},
        {"prefixed",
         "<r:rdml xmlns:r=\"http://www.rdml.org\"><r:sample id=\"a\"/><r:sample id=\"b\"/>"
         "</r:rdml>",
         2, "a"},
        {"prefix declared on the element itself",
         "<rdml xmlns=\"http://www.rdml.org\"><q:sample xmlns:q=\"http://www.rdml.org\" "
         "id=\"a\"/></rdml>",
         1, "a"},
        {"no namespace at all", "<rdml><sample id=\"a\"/></rdml>", 1, "a"},
        {"elements of another namespace are passed over",
         "<rdml xmlns=\"http://www.rdml.org\" xmlns:x=\"urn:other\"><x:sample id=\"x\"/>"
         "<sample id=\"a\" xmlns=\"urn:other\"/><sample id=\"b\"/></rdml>",
         1, "b"},
        {"default namespace of another kind, RDML by prefix",
         "<r:rdml xmlns=\"urn:other\" xmlns:r=\"http://www.rdml.org\"><sample id=\"x\"/>"
         "<r:sample id=\"b\"/></r:rdml>",
         1, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const RdmlDocument document = RdmlDocument::parse(c.text);
        const RdmlList samples = document.root().items("sample");
        // Stops this test on a wrong count, since item(0) below would throw on an empty list.
        ASSERT_EQ(samples.count(), c.samples);
        EXPECT_EQ(samples.item(0).attribute("id"), c.first_id);
        // The single lookup must skip foreign elements just as the list does.
        EXPECT_EQ(document.root().find_child("sample").attribute("id"), c.first_id);
    }
    // The root has to satisfy both conditions: the first text has the right name in a foreign
    // namespace, the second the right namespace with another name.
    EXPECT_THROW(RdmlDocument::parse("<rdml xmlns=\"urn:other\"/>"), RdmlError);
    EXPECT_THROW(RdmlDocument::parse("<sample xmlns=\"http://www.rdml.org\"/>"), RdmlError);
}

TEST(RdmlDocumentTest, MatchesTheWholeLocalNameAfterTheFirstColon) {
    // Prefixes r and s stand for the RDML namespace, q for none declared (which counts as
    // no namespace, as an unprefixed name does here).
    const RdmlDocument document = RdmlDocument::parse(
        "<r:rdml xmlns:r=\"http://www.rdml.org\" xmlns:s=\"http://www.rdml.org\">"
        "<r:react id=\"1\"/><r:reactx id=\"reactx\"/><r:reac id=\"reac\"/>"
        "<s:react id=\"2\"/><react id=\"3\"/><r:x:react id=\"x:react\"/>"
        "<reactq:react id=\"4\"/><r:rea id=\"rea\"/><r:react id=\"5\"/></r:rdml>");
    // Five elements qualify: two written with r, one with s, one without a prefix and one with an
    // undeclared prefix. "r:x:react" is cut after its first colon, which leaves "x:react", a
    // different name.
    const RdmlList reactions = document.root().items("react");
    std::vector<std::string> ids;
    for (size_t i = 0; i < reactions.count(); ++i) ids.push_back(reactions.item(i).attribute("id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(document.root().find_last_child("react").attribute("id"), "5");
    // Each of these elements has its own local name as id, so the name looked up is also the
    // expected answer. They differ from "react" by being longer, shorter or holding a second
    // colon.
    for (const char* name : {"reactx", "reac", "rea", "x:react"}) {
        EXPECT_EQ(document.root().find_child(name).attribute("id"), name);
    }
    // "re" begins several of the names present but equals none of them, and an empty name matches
    // nothing.
    EXPECT_FALSE(document.root().find_child("re").exists());
    EXPECT_FALSE(document.root().find_child("").exists());
}

TEST(RdmlDocumentTest, TextsJoinTheirPartsAndAttributesMatchTheirWholeName) {
    const struct {
        const char* content;
        const char* text;
        double value;
    } cases[] = {
        {"2<!-- note -->3.5", "23.5", 23.5},
        {"<![CDATA[1.5]]>", "1.5", 1.5},
        {"<![CDATA[1]]>.25", "1.25", 1.25},
        {"<b/>4", "4", 4.0},
        {"4<b>9</b>", "4", 4.0},
        {"2<b/>3.5", "23.5", 23.5},
        {"<b/>2<![CDATA[3]]>.5", "23.5", 23.5},
        {"1<![CDATA[.]]>5", "1.5", 1.5},
        {"2&#46;5", "2.5", 2.5},
    };
    // Only the element's direct text and CDATA parts count, joined in order: "2<b/>3.5" gives
    // "23.5", while the 9 in "4<b>9</b>" belongs to b. The number must be read from the joined
    // text, not from its first part. The expected values are exact in binary, so plain equality
    // works.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const RdmlDocument document =
            RdmlDocument::parse(std::string("<rdml><cq>") + c.content + "</cq></rdml>");
        const RdmlElement cq = document.root().find_child("cq");
        EXPECT_EQ(cq.text(), c.text);
        EXPECT_EQ(cq.float_value('.'), c.value);
    }
    // The decoys stand before the real id, so a match on a beginning or an ending would stop too
    // early. Attributes go by their full written name, prefix included, unlike elements.
    const RdmlDocument document = RdmlDocument::parse(
        "<rdml xmlns:o=\"urn:other\"><sample idx=\"1\" o:id=\"2\" i=\"3\" id=\"4\"/></rdml>");
    const RdmlElement sample = document.root().find_child("sample");
    EXPECT_EQ(sample.attribute("id"), "4");
    EXPECT_EQ(sample.attribute("o:id"), "2");
    EXPECT_EQ(sample.attribute("idx"), "1");
    EXPECT_EQ(sample.attribute("d"), "");
}

// Every element below `node` in document order: its name, attributes and text, the text
// taken by `text_of`.
template <typename TextOf>
void describe(pugi::xml_node node, const TextOf& text_of, std::vector<std::string>& out) {
    // Walks depth first, a parent before its children, and appends to `out` without clearing it.
    // Nodes that are not elements get no line of their own, so two trees that split the same text
    // into different parts still compare equal.
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string line = child.name();
        for (pugi::xml_attribute attribute : child.attributes()) {
            line += std::string(" ") + attribute.name() + "=" + attribute.value();
        }
        out.push_back(line + " | " + text_of(child));
        describe(child, text_of, out);
    }
}

TEST(RdmlDocumentTest, ReadsTheValuesAndFaultsOfPugixmlsDefaultParse) {
    // Random documents of awkward pieces: what our parse reads, or the fault it names,
    // must be what pugixml's default parse gives, texts joined from the text children.
    const std::vector<std::string> pieces = {"<cq>",       "</cq>",
                                             "1",          ".",
                                             " ",          "\n",
                                             "\r",         "\r\n",
                                             "\t",         "<![CDATA[x]]>",
                                             "<!-- c -->", "&amp;",
                                             "&#46;",      "&",
                                             "<b/>",       "<b>",
                                             "</b>",       "<?pi x?>",
                                             "\"",         "<a id=\"1 2\">",
                                             "</a>",       "<a id='x\ty\r\nz'/>",
                                             "<",          "/>",
                                             "="};
    const auto joined_children = [](pugi::xml_node node) {
        std::string text;
        for (pugi::xml_node part : node.children()) {
            if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
                text += part.value();
            }
        }
        return text;
    };
    const auto ours = [](pugi::xml_node node) { return RdmlElement(node).text(); };
    // In a child process: the many small documents would otherwise leave the sanitizer
    // build's quarantine of freed memory full for the tests that measure memory.
    const ChildOutcome child = run_in_child([&] {
        // The fixed seed makes a failing round come up again on the next run with the same
        // standard library.
        std::mt19937 random(20261221);
        std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
        // Zero pieces is a valid draw, which covers the empty root.
        std::uniform_int_distribution<int> length(0, 16);
        for (int round = 0; round < 20000; ++round) {
            std::string text = "<rdml>";
            for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
            text += "</rdml>";
            pugi::xml_document expected;
            // load_buffer works on its own copy, so `text` is unchanged when it is parsed again
            // below.
            const pugi::xml_parse_result result = expected.load_buffer(text.data(), text.size());
            std::vector<std::string> wanted;
            std::string wanted_fault;
            if (result) {
                describe(expected, joined_children, wanted);
            } else {
                const auto end = text.begin() + result.offset;
                wanted_fault = std::string(result.description()) + " (line " +
                               std::to_string(1 + std::count(text.begin(), end, '\n')) + ")";
            }
            // Stays empty when the parse throws, as `wanted` does when pugixml fails, so on a
            // shared fault the lists agree and only the messages decide.
            std::vector<std::string> read;
            std::string fault;
            try {
                const RdmlDocument document = RdmlDocument::parse(text);
                // Starts at the root's parent, the document node, because the expected side also
                // starts there; from the root itself the rdml line would be missing.
                describe(document.root().node().parent(), ours, read);
            } catch (const RdmlError& error) {
                fault = error.what();
            }
            // Either both sides succeed or both fail. The message is searched rather than
            // compared, so it may carry other words around pugixml's description and line.
            const bool same_fault =
                fault.empty()
                    ? wanted_fault.empty()
                    : !wanted_fault.empty() && fault.find(wanted_fault) != std::string::npos;
            if (read != wanted || !same_fault) {
                // Returning ends the run at the first difference, with the input and both readings
                // as the child's text. An empty string means that every round agreed.
                return ::testing::PrintToString(text) + " reads " + ::testing::PrintToString(read) +
                       " / " + fault + ", pugixml " + ::testing::PrintToString(wanted) + " / " +
                       wanted_fault;
            }
        }
        return std::string();
    });
    // Checked first, because a child ended by a signal has no exit code worth comparing.
    ASSERT_TRUE(child.exited) << child.signal;
    EXPECT_EQ(child.exit_code, 0) << child.text;
    EXPECT_EQ(child.text, "");
}

TEST(RdmlDocumentTest, SettingTheTextOfAParsedElementReplacesAllItsText) {
    RdmlDocument document =
        RdmlDocument::parse("<rdml><a>7</a><b>1<x/>2</b><c><![CDATA[3]]></c><d>4</d></rdml>");
    RdmlElement root = document.root();
    root.set_text("a", "8");
    // Here the old text lies in two parts around an element; both parts and the element go,
    // leaving only "9".
    root.set_text("b", "9");
    root.set_text("c", "5");
    // An empty text keeps the element, which is then written as a pair of tags rather than as
    // "<d/>".
    root.set_text("d", "");
    EXPECT_EQ(root.child_text("a"), "8");
    EXPECT_EQ(root.child_text("b"), "9");
    EXPECT_EQ(document.to_text(),
              "<?xml version=\"1.0\"?>\n<rdml><a>8</a><b>9</b><c>5</c><d></d></rdml>\n");
}

TEST(RdmlDocumentTest, NewChildrenOfAPrefixedDocumentStayInItsNamespace) {
    RdmlDocument document = RdmlDocument::parse("<r:rdml xmlns:r=\"http://www.rdml.org\"/>");
    RdmlElement root = document.root();
    root.add("sample").set_attribute("id", "S1");
    root.set_text("dateMade", "now");
    // The written names have to be checked: an unprefixed sample would also be found by the lookup
    // below, since names without a namespace are accepted.
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"r:sample", "r:dateMade"}));
    EXPECT_EQ(root.items("sample").count(), 1u);
}

TEST(RdmlDocumentTest, IntegersConvertOrFail) {
    const struct {
        const char* text;
        bool valid;
        int value;
    } cases[] = {
        {"42", true, 42},  {"-7", true, -7}, {" 12 ", true, 12},        {"", false, 0},
        {"4.5", false, 0}, {"x", false, 0},  {"99999999999", false, 0},
    };
    // Spaces around the number are allowed. A fraction, letters, empty text and a value too large
    // for int throw instead of being cut to something that fits.
    for (const auto& c : cases) {
        RdmlDocument document = RdmlDocument::create("1.2");
        document.root().set_text("rows", c.text);
        const RdmlElement rows = document.root().find_child("rows");
        if (c.valid) {
            EXPECT_EQ(rows.int_value(), c.value) << c.text;
        } else {
            EXPECT_THROW(rows.int_value(), ConversionError) << c.text;
        }
    }
    RdmlDocument document = RdmlDocument::create("1.2");
    // An element that does not exist fails in the same way as one with empty text, not with a
    // default of 0.
    EXPECT_THROW(document.root().find_child("rows").int_value(), ConversionError);
    document.root().set_int("rows", -12);
    EXPECT_EQ(document.root().child_text("rows"), "-12");
}

TEST(RdmlDocumentTest, FloatsReadInDoublePrecisionWithTheFileSeparator) {
    // A value shows again with the file's own digits: through single precision 19.321
    // came back as 19.3209991455078.
    const struct {
        const char* text;
        char separator;
        const char* value;  // the value read, in 15 significant digits; nullptr: fails
    } cases[] = {
        {"19.321", '.', "19.321"},
        {"23.456", '.', "23.456"},
        {"23,456", ',', "23.456"},
        {" 2.5 ", '.', "2.5"},
        {"1E-3", '.', "0.001"},
        {"1.071E-6", '.', "1.071E-6"},
        {"0.123456789012345", '.', "0.123456789012345"},
        {"-1", ',', "-1"},
        {"1e39", '.', "1E39"},
        {"23,456", '.', nullptr},
        {"23.456", ',', nullptr},
        {"", '.', nullptr},
        {"abc", '.', nullptr},
        {"1e400", '.', nullptr},
    };
    // Differs from the separator in the comma cases, so those pass only if float_value goes by its
    // argument.
    const ScopedDecimalSeparator process_wide('.');
    // 1e39 is beyond single precision but fits a double, so it must be read; 1e400 is beyond a
    // double and must fail rather than become infinity.
    for (const auto& c : cases) {
        RdmlDocument document = RdmlDocument::create("1.2");
        document.root().set_text("cq", c.text);
        const RdmlElement cq = document.root().find_child("cq");
        if (c.value) {
            EXPECT_EQ(float_to_text(cq.float_value(c.separator), '.'), c.value) << c.text;
        } else {
            EXPECT_THROW(cq.float_value(c.separator), ConversionError) << c.text;
        }
        // Reading with another separator must leave the process-wide one as it was, also after a
        // throw.
        EXPECT_EQ(decimal_separator(), '.');
    }
}

// A value read from a file is written with the file's digits, never through single
// precision (which made 1.9 "1.89999997615814").
TEST(RdmlDocumentTest, FloatsAreWrittenWithTheirDigitsAndAFullStop) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.9, "1.9"}, {0.05, "0.05"}, {19.321, "19.321"},
        {2, "2"},     {-1, "-1"},     {std::ldexp(1.0, -20), "9.5367431640625E-7"},
        {0, "0"},
    };
    // With a comma set process-wide, the full stops in the results show that set_float does not
    // follow this setting.
    const ScopedDecimalSeparator process_wide(',');
    // Two to the power of -20 has 14 significant digits in decimal, so it is written exactly,
    // while whole numbers get no decimal point.
    for (const auto& c : cases) {
        RdmlDocument document = RdmlDocument::create("1.2");
        document.root().set_float("amplificationEfficiency", c.value);
        EXPECT_EQ(document.root().child_text("amplificationEfficiency"), c.text) << c.value;
    }
}

TEST(RdmlDocumentTest, WritesTheDeclarationLineAndTheTreeOnTheSecond) {
    RdmlDocument document = RdmlDocument::create("1.2");
    document.root().set_text("dateMade", "2026-12-21T10:00:00");
    RdmlElement sample = document.root().add("sample");
    sample.set_attribute("id", "S 1 & <2>");
    // The tree stays on one line without indentation. In the attribute "&" and "<" are escaped,
    // while ">" is left as it is.
    EXPECT_EQ(document.to_text(),
              "<?xml version=\"1.0\"?>\n"
              "<rdml xmlns=\"http://www.rdml.org\" version=\"1.2\"><dateMade>2026-12-21T10:00:00"
              "</dateMade><sample id=\"S 1 &amp; &lt;2>\"/></rdml>\n");

    testing::ScratchFolder folder;
    const std::string path = folder.file("doc.xml");
    document.save(path);
    const RdmlDocument again = RdmlDocument::load(path);
    // The escapes must be undone on loading, giving back the id as it was set.
    EXPECT_EQ(again.root().items("sample").item(0).attribute("id"), "S 1 & <2>");
    EXPECT_EQ(again.root().attribute("version"), "1.2");
}

TEST(RdmlDocumentTest, MalformedXmlNamesItsLine) {
    try {
        RdmlDocument::parse("<rdml>\n<sample>\n</rdml>");
        // Without this, a parse that throws nothing would pass the test.
        FAIL() << "parsed";
    } catch (const RdmlError& error) {
        EXPECT_NE(std::string(error.what()).find("line 3"), std::string::npos) << error.what();
    }
}

TEST(RdmlDocumentTest, ExpandsNoExternalEntity) {
    testing::ScratchFolder folder;
    const std::string secret = folder.file("secret.txt");
    // The file must really exist with a known content, or an expanded entity would leave nothing
    // to find and the check below would prove nothing.
    testing::write_file(secret, "TOP-SECRET");
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE rdml [<!ENTITY leak SYSTEM \"file://" + secret +
        "\">]>\n<rdml><dye id=\"x\">&leak;</dye></rdml>";
    try {
        const RdmlDocument document = RdmlDocument::parse(text);
        EXPECT_EQ(document.root().child_text("dye").find("TOP-SECRET"), std::string::npos);
    } catch (const RdmlError&) {
        // Refusing the document is as safe as leaving the entity unexpanded.
    }
}

}  // namespace
}  // namespace velmora
