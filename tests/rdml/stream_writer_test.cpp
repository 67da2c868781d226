// The streamed RDML writers against the tree-built reference (tree_writer_reference.h):
// the same bytes, the same characters counted as replaced, the same fault first and the
// same progress, whatever the number of threads.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data_table.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/text_util.h"
#include "engine/xml_text.h"
#include "rdml/rdml11_writer.h"
#include "rdml/rdml12_writer.h"
#include "rdml/xml_stream.h"
#include "tree_writer_reference.h"

namespace velmora {
namespace {

// Texts that need escaping or replacing: markup characters, quotes, tab, line feed and
// carriage return, a control character, a Latin-1 byte and U+FFFE.
const std::vector<std::string> kAwkward = {
    "Gene&1",   "<T>",     "q\"uo'te",        "tab\there", "line\nfeed\rend",
    "ctl\x01x", "caf\xE9", "bad\xEF\xBF\xBE", "plain",
};

// A corrected table of `reactions` rows with known awkward texts: amplicons of kAwkward
// (the amplicon table lists all but the last two, one of them in other letter case),
// tissues of two annotations, CqCorr cells written with either separator (`separator`
// first), every 7th excluded, and with `details` analysed reactions of several kinds.
struct Planted {
    DataTable table;
    DataTable amplicons;
    DataTable tissues;
    RdmlInputDetails details;
    char separator;
    bool with_details;

    Planted(int reactions, char sep, bool analysed)
        : table(7, reactions + 1),
          amplicons(7, 1),
          tissues(3, 6),
          separator(sep),
          with_details(analysed) {
        const char* headers[] = {"case",     "included",    "Amplicon", "CqCorr",
                                 "tissueID", "Overall_Eff", "N0"};
        for (int c = 0; c < 7; ++c) table.set_cell(c, 0, headers[c]);
        const char other = sep == '.' ? ',' : '.';
        // Details are indexed by case number, 1 to `reactions`. Place 0 and the last one keep
        // their default values.
        details.reactions.resize(static_cast<size_t>(reactions) + 2);
        for (int r = 1; r <= reactions; ++r) {
            // Cases in another order than the rows, as after a calculation.
            const int case_number = reactions + 1 - r;
            // Numbers run backwards: of 40 rows, row 1 is case 40 and row 40 is case 1. A writer
            // that looked up details by row instead of by the "case" cell would pick the wrong
            // ones.
            table.set_cell(0, r, std::to_string(case_number));
            table.set_cell(1, r, "1");
            std::string amplicon = kAwkward[static_cast<size_t>(r) % kAwkward.size()];
            // Some rows differ from an earlier name only in letter case. Row 55 holds "<t>" and
            // must get the table's "<T>"; row 99 holds "gene&1", which the amplicon table lacks,
            // and must get "Gene&1" as first seen in row 9.
            if (r % 11 == 0) amplicon = lower_ascii(amplicon);
            table.set_cell(2, r, amplicon);
            const double cq = r % 7 == 0 ? -1.0 : 12.0 + (r % 991) / 37.0;
            table.set_cell(3, r, float_to_text(cq, r % 5 == 0 ? other : sep));
            table.set_cell(4, r, std::to_string(1 + r % 5));
            // Row 13 has an empty efficiency and row 17 has 0.9. The reference needs a value above
            // 1 to shift a cq to its threshold, so such rows, unless excluded, fall back to the
            // plain quantFluor of 1.
            table.set_cell(5, r, r % 13 == 0 ? "" : float_to_text(r % 17 == 0 ? 0.9 : 1.93, sep));
            table.set_cell(6, r, "0.001");
            RdmlReactionDetail& detail = details.reactions[static_cast<size_t>(case_number)];
            detail.sample_type = r % 4 == 0 ? "ntc" : "unkn";
            detail.analysed = r % 3 != 0;
            // The remainder is divided first, so row 1 gets 0.1 + 1 / 10.0 = 0.2. With efficiency
            // 1.93 the reference then writes 12.027 + log10(0.2) / log10(1.93), about 9.58. A
            // threshold of 0, as in row 19, counts as not analysed and keeps log10 away from 0.
            detail.threshold = r % 19 == 0 ? 0.0 : 0.1 + r % 7 / 10.0;
            detail.bg_fluor = 0.01 * (r % 9);
            detail.bg_slope = r % 2 == 0 ? 0.0 : 1e-4 * r;
        }
        const char* amplicon_headers[] = {"",  "Amplicon", "SumEff", "SumRes2",
                                          "N", "MeanEff",  "SEM"};
        for (int c = 0; c < 7; ++c) amplicons.set_cell(c, 0, amplicon_headers[c]);
        amplicons.set_row_count(static_cast<int>(kAwkward.size()) - 1);
        // Rows 1 to 7 take kAwkward[1] to kAwkward[7]. "Gene&1" and "plain" are left out, so the
        // writers have to add those targets from the reactions, without an efficiency.
        for (int a = 1; a + 1 < static_cast<int>(kAwkward.size()); ++a) {
            amplicons.set_cell(0, a, std::to_string(a));
            amplicons.set_cell(1, a, kAwkward[static_cast<size_t>(a)]);
            amplicons.set_cell(5, a, float_to_text(1.8 + a / 100.0, a % 2 ? sep : other));
            amplicons.set_cell(6, a, float_to_text(0.01 * a, sep));
        }
        tissues.set_cell(0, 0, "ID");
        tissues.set_cell(1, 0, "organ & <part>");
        tissues.set_cell(2, 0, "time\t\"day\"");
        for (int t = 1; t <= 5; ++t) {
            tissues.set_cell(0, t, std::to_string(t));
            tissues.set_cell(1, t, kAwkward[static_cast<size_t>(t)]);
            tissues.set_cell(2, t, "day " + std::to_string(t) + (t == 3 ? "\x02" : ""));
        }
        // Keys are in lower case because the reference lowers a target id before it looks up the
        // type. The target "<T>" thus becomes "ref", and ids without an entry become "toi".
        details.target_types["<t>"] = "ref";
        details.target_types["gene&1"] = "toi";
    }

    RdmlOutputInput input() const {
        RdmlOutputInput in{"Dye & \"probe\"\t<1>",
                           "Exp & <\"one\">\n",
                           table,
                           amplicons,
                           tissues,
                           "Amplicon",
                           {"2021-02-03T04:05:06", "2021-02-03"},
                           separator,
                           {}};
        // The input holds a pointer into this object, so the Planted must outlive each input made
        // from it.
        if (with_details) in.details = &details;
        return in;
    }
};

// The document text, or the fault's kind and words; and the characters counted as
// replaced on the way.
struct Written {
    std::string text;
    std::size_t replaced = 0;
};

Written written_by(const std::function<std::string()>& write) {
    Written result;
    // xml_replacements is a running total, so the difference of two readings gives the
    // replacements of this call. The second reading comes after the handlers, which also covers a
    // document that failed halfway.
    const std::size_t before = xml_replacements();
    try {
        result.text = write();
    } catch (const ConversionError& e) {
        result.text = std::string("ConversionError: ") + e.what();
    } catch (const std::exception& e) {
        // Any other standard exception gets this label. Either label makes the text start
        // differently from "<?xml", and the tests use that to tell a fault from a document.
        result.text = std::string("RdmlError: ") + e.what();
    }
    result.replaced = xml_replacements() - before;
    return result;
}

Written streamed(bool v12, const RdmlOutputInput& input) {
    return written_by(
        [&] { return v12 ? rdml12_document_text(input) : rdml11_document_text(input); });
}

Written tree(bool v12, const RdmlOutputInput& input) {
    return written_by([&] {
        // The conversion to text is part of the measured call, so characters replaced while
        // building the tree and while serialising it both count.
        return (v12 ? reference::tree_rdml12_document(input)
                    : reference::tree_rdml11_document(input))
            .to_text();
    });
}

// Resets the engine's threads after a test that sets them.
struct ThreadsReset {
    // Done in a destructor so that it also happens when an ASSERT leaves the test early; otherwise
    // the thread count would carry over into later tests.
    ~ThreadsReset() { set_parallel_threads(0); }
};

TEST(StreamWriter, GivesTheTreeWritersBytesForEveryVersionSeparatorAndThreadCount) {
    const ThreadsReset reset;
    struct Case {
        const char* name;
        int reactions;
        char separator;
        bool details;
    };
    const Case cases[] = {
        {"one reaction", 1, '.', false},
        {"a few with details", 40, '.', true},
        {"several slices", 5000, '.', false},
        {"several slices, comma, details", 4099, ',', true},
    };
    for (const Case& c : cases) {
        const Planted planted(c.reactions, c.separator, c.details);
        for (const bool v12 : {true, false}) {
            const Written expected = tree(v12, planted.input());
            // The reference must have produced a document. If both writers failed alike, the
            // comparisons below would pass without having compared any output.
            ASSERT_EQ(expected.text.rfind("<?xml", 0), 0u) << c.name << ": " << expected.text;
            EXPECT_GT(expected.replaced, 0u) << c.name;
            for (const int threads : {1, 3, 8}) {
                set_parallel_threads(threads);
                const Written actual = streamed(v12, planted.input());
                EXPECT_EQ(actual.text, expected.text)
                    << c.name << (v12 ? " 1.2" : " 1.1") << " on " << threads << " threads";
                EXPECT_EQ(actual.replaced, expected.replaced) << c.name;
            }
        }
    }
}

TEST(StreamWriter, StopsAtTheTreeWritersFirstFaultWithItsProgress) {
    const ThreadsReset reset;
    set_parallel_threads(4);
    struct Case {
        const char* name;
        std::function<void(Planted&)> spoil;
        // Cases that leave this out expect both versions to fail. The last case sets it to false,
        // because an empty annotation value is a fault only where tissue names are composed from
        // the values, in RDML 1.1.
        bool v12_fails = true;  // else a fault of RDML 1.1 only
    };
    const Case cases[] = {
        {"a CqCorr without a number in a late slice after a tissue fault in an earlier one",
         [](Planted& p) {
             // Row 3000 comes before row 4500, so its tissue fault must be the one reported, even
             // if another thread meets the bad CqCorr sooner. The next case turns the order round.
             p.table.set_cell(3, 4500, "x1");
             p.table.set_cell(4, 3000, "9");
         }},
        {"a tissue fault in a late slice after a CqCorr without a number early on",
         [](Planted& p) {
             p.table.set_cell(3, 100, "");
             p.table.set_cell(4, 4000, "one");
         }},
        {"both faults in one reaction",
         [](Planted& p) {
             // Within one reaction the reference asks for the sample before it reads CqCorr, so
             // here the tissue fault wins.
             p.table.set_cell(3, 2049, "?");
             p.table.set_cell(4, 2049, "0");
         }},
        {"no CqCorr column", [](Planted& p) { p.table.set_cell(3, 0, "Cq"); }},
        {"no tissueID column", [](Planted& p) { p.table.set_cell(4, 0, "tissue"); }},
        {"an amplicon of the reactions without a name",
         [](Planted& p) { p.table.set_cell(2, 7, ""); }},
        {"an amplicon table without efficiencies",
         [](Planted& p) { p.amplicons.set_col_count(5); }},
        {"an efficiency without a number", [](Planted& p) { p.amplicons.set_cell(5, 2, "n/a"); }},
        {"a tissue without annotation values",
         [](Planted& p) {
             p.tissues.set_col_count(2);
             p.tissues.set_cell(1, 2, "");
         },
         false},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since `spoil` changes the tables in place and one case's
        // damage must not reach the next.
        Planted planted(5000, '.', true);
        c.spoil(planted);
        for (const bool v12 : {true, false}) {
            std::vector<int> expected_progress;
            std::vector<int> actual_progress;
            RdmlOutputInput expected_input = planted.input();
            expected_input.on_progress = [&](int at, int) { expected_progress.push_back(at); };
            RdmlOutputInput actual_input = planted.input();
            actual_input.on_progress = [&](int at, int) { actual_progress.push_back(at); };
            const Written expected = tree(v12, expected_input);
            const Written actual = streamed(v12, actual_input);
            // Confirms that the reference fails where the case says so, which RDML 1.1 does in all
            // of them. Without this check a fault that no longer occurs would go unnoticed.
            EXPECT_EQ(expected.text.rfind("<?xml", 0) != 0, v12 ? c.v12_fails : true)
                << c.name << ": " << expected.text.substr(0, 200);
            EXPECT_EQ(actual.text.substr(0, 300), expected.text.substr(0, 300))
                << c.name << (v12 ? " 1.2" : " 1.1");
            EXPECT_EQ(actual.text, expected.text) << c.name;
            // The reference reports a reaction after finishing it, so a fault while building row
            // 3000 leaves a list that ends at 2999. The streamed writer may work ahead on other
            // threads but must not report beyond that point.
            EXPECT_EQ(actual_progress, expected_progress) << c.name;
        }
    }
}

// The escaping of the stream against the document model's serialisation of the same
// texts, over every byte value in an attribute and in a text.
TEST(XmlStream, EscapesEveryByteAsTheDocumentModelSerialises) {
    std::string every;
    // Starts at 1 because a zero byte would end the text at c_str() below. The three bytes added
    // afterwards are the UTF-8 form of U+FFFF, which XML does not allow.
    for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
    every += "\xEF\xBF\xBF end";
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("e");
    // The model is given text already passed through xml_text, while the stream gets the raw
    // bytes. The comparison therefore covers the stream's replacing as well as its escaping.
    element.append_attribute("a").set_value(xml_text(every).c_str());
    element.append_child("t").append_child(pugi::node_pcdata).set_value(xml_text(every).c_str());
    element.append_child("empty");
    std::ostringstream model;
    // Raw format adds no indentation or line breaks, and the declaration is left out because the
    // stream below writes none.
    document.save(model, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);

    std::string text;
    XmlStream xml(text);
    xml.open("e");
    xml.attribute("a", every);
    xml.text_element("t", every);
    // Opened and closed without content, so the stream has to give the same form for an empty
    // element as the model. The second close ends "e"; text_element has already closed "t" itself.
    xml.open("empty");
    xml.close();
    xml.close();
    EXPECT_EQ(text, model.str());
    EXPECT_EQ(attribute_value(every).escaped, escaped_attribute(every));
    // The bytes for <, = and > follow one another in `every`, so they must appear as this run,
    // with the equals sign untouched.
    EXPECT_NE(escaped_text(every).find("&lt;=&gt;"), std::string::npos);
}

}  // namespace
}  // namespace velmora
