// Texts of the tables in every XML document velmora-cli writes: bytes that are not UTF-8
// and characters XML 1.0 cannot hold must not make a document no parser reads.

#include <cstdlib>

#include "cli_fixture.h"
#include "engine/xml_text.h"

namespace velmora::cli_testing {
namespace {

// U+FFFD, the Unicode replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(XmlText, KeepsUtf8ReadsOtherBytesAsLatin1AndReplacesWhatXmlCannotHold) {
    struct Case {
        std::string text;
        std::string xml;
        std::size_t replaced;
    };
    // The literal "a\x01" "b\x1F" is split because a hex escape would take the following b as
    // another digit. The text with a NUL needs its length of 4, or it would end before that byte.
    // Reading a byte as Latin-1 does not count as a replacement, and neither does a U+FFFD already
    // in the text; only characters put in place of forbidden ones count.
    const std::vector<Case> cases = {
        {"M\xE4use-Herz", "M\xC3\xA4use-Herz", 0},  // Latin-1
        {"M\xC3\xA4use-Herz", "M\xC3\xA4use-Herz", 0},
        {"a\x01"
         "b\x1F",
         "a" + kFffd + "b" + kFffd, 2},
        {std::string("nul\0", 4), "nul" + kFffd, 1},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r", 0},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF", kFffd + "|" + kFffd, 2},
        {kFffd, kFffd, 0},
        {"\xEF\xBF", "\xC3\xAF\xC2\xBF", 0},  // a cut sequence: two Latin-1 characters
        {"\x80", "\xC2\x80", 0},
        {"<&>", "<&>", 0},  // escaping is the writer's
    };
    for (const Case& c : cases) {
        // The counter runs on from call to call, so only the difference around one call tells what
        // that call replaced.
        const std::size_t before = xml_replacements();
        EXPECT_EQ(xml_text(c.text), c.xml) << c.text;
        EXPECT_EQ(xml_replacements() - before, c.replaced) << c.text;
    }
}

std::string source_dir() {
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. The fallback below keeps a null pointer out of std::string.
    EXPECT_NE(source, nullptr);
    return source != nullptr ? source : ".";
}

// Two plates whose organ and amplicon texts are the probes: Latin-1, controls, U+FFFE and
// U+FFFF, markup characters.
std::string probe_plate(int plate) {
    const std::vector<std::string> probes = {"M\xE4use-Herz", "ctl\x01\x1F",
                                             "nc\xEF\xBF\xBE\xEF\xBF\xBF", "<&\"'>"};
    // Doubles each quote inside the field and steps over the pair by searching on from at + 2;
    // stepping by 1 would find the same quote again without end. The probe <&"'> becomes "<&""'>".
    const auto quoted = [](std::string field) {
        for (size_t at = field.find('"'); at != std::string::npos; at = field.find('"', at + 2))
            field.insert(at, 1, '"');
        return "\"" + field + "\"";
    };
    std::string text = "Amplicon,mean_PCR_eff,indiv_PCR_eff,N0,organ,plate\n";
    for (size_t i = 0; i < probes.size(); ++i) {
        // The amplicon is the probe after the organ's, wrapping round at the end, so each probe
        // appears once in both columns. N0 is 0.001 to 0.004 on plate 1 and twice that on plate 2,
        // so both plates hold every organ and can be corrected against each other.
        text += quoted(probes[(i + 1) % probes.size()]) + ",1.9,1.9," +
                std::to_string(plate * 0.001 * static_cast<double>(i + 1)) + "," +
                quoted(probes[i]) + "," + std::to_string(plate) + "\n";
    }
    return text;
}

TEST_F(CliTest, EveryXmlDocumentOfProbeTextsIsWellFormed) {
    const std::string p1 = write("p1.csv", probe_plate(1));
    // The page names its inputs: a file name in Latin-1 with a control character.
    const std::string p2 = write("M\xE4use-Herz\x01.csv", probe_plate(2));
    const std::vector<std::string> define = {"--session", "plate",       "--value",
                                             "N0",        "--condition", "organ"};
    // Without further options xmllint checks only that the file is well formed; `how` can add a
    // schema to validate against.
    const auto lint = [&](const std::string& file, std::vector<std::string> how) {
        std::vector<std::string> args = {"xmllint", "--noout"};
        args.insert(args.end(), how.begin(), how.end());
        args.push_back(file);
        const RunResult r = run_program(args);
        EXPECT_EQ(r.code, 0) << file << "\n" << r.err;
    };
    // Both plates go in with the same session, value and condition each time; `extra` says which
    // outputs to write. The result is returned for checks on standard error.
    const auto correct = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"correct", p1, p2};
        args.insert(args.end(), define.begin(), define.end());
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r;
    };

    // RDML of either version against its schema.
    for (const std::string version : {"1.2", "1.1"}) {
        SCOPED_TRACE(version);
        const RunResult r = correct(
            {"--output", path("out.rdml"), "--experiment", "Probe\x02", "--rdml-version", version});
        // Replacing characters does not fail the run, but a note naming the option and its file
        // must tell the user.
        EXPECT_NE(r.err.find("note: --output '" + path("out.rdml") + "': "), std::string::npos)
            << r.err;
        // An RDML file is a zip archive, here with a single XML entry, which is unpacked so that
        // xmllint can read it.
        const auto entries = zip_entries(path("out.rdml"));
        ASSERT_EQ(entries.size(), 1u);
        const std::string xml = write("rdml.xml", entries.begin()->second);
        // Well-formed is not enough: the Latin-1 byte E4 must arrive as the UTF-8 pair C3 A4, not
        // be dropped or replaced.
        EXPECT_NE(entries.begin()->second.find("M\xC3\xA4use-Herz"), std::string::npos);
        lint(xml, {"--schema", source_dir() + "/tests/rdml/schema/RDML_v" +
                                   (version == "1.2" ? std::string("1_2") : "1_1") + "_REC.xsd"});
        // Both versions write to the same path, so the next round must not find this file.
        fs::remove(path("out.rdml"));
    }

    // Every XML part of the corrected workbook and of an export.
    correct({"--output", path("out.xlsx")});
    const RunResult exported =
        run({"export", p1, p2, "--criteria", write("all.txt", "ALL CASES\n"), "--variables",
             "organ", "Amplicon", "--code", "organ", "--output", path("export.xlsx")});
    ASSERT_EQ(exported.code, 0) << exported.err;
    for (const char* book : {"out.xlsx", "export.xlsx"}) {
        const auto entries = zip_entries(path(book));
        ASSERT_FALSE(entries.empty()) << book;
        for (const auto& [name, bytes] : entries) {
            // The .rels parts of a workbook are XML too, in spite of their extension.
            if (name.size() < 4 ||
                (name.substr(name.size() - 4) != ".xml" && name.substr(name.size() - 5) != ".rels"))
                continue;
            // Every part is linted under the name part.xml, so only this trace tells which book
            // and part failed.
            SCOPED_TRACE(std::string(book) + ": " + name);
            lint(write("part.xml", bytes), {});
        }
    }

    // The pictures and the page (XHTML), each read as XML in its declared UTF-8.
    const RunResult pictures =
        correct({"--plots", path("pics"), "--report-html", path("report.html")});
    EXPECT_NE(pictures.err.find("note: --report-html '" + path("report.html") + "': "),
              std::string::npos)
        << pictures.err;
    int svgs = 0;
    for (const auto& entry : fs::directory_iterator(path("pics"))) {
        if (entry.path().extension() != ".svg") continue;
        ++svgs;
        lint(entry.path().string(), {});
    }
    // If no picture were written, the loop above would check nothing and still pass; this lower
    // bound prevents that.
    EXPECT_GE(svgs, 2);
    lint(path("report.html"), {});
    const std::string page = read_all(path("report.html"));
    EXPECT_NE(page.find("M\xC3\xA4use-Herz"), std::string::npos);
    for (const char c : page) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
        // 0x20, although they are valid parts of UTF-8 characters. XML 1.0 allows only tab, line
        // feed and carriage return below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 || c == '\n' || c == '\t' || c == '\r') << int(byte);
    }
    EXPECT_EQ(page.find("\xEF\xBF\xBE"), std::string::npos);
}

}  // namespace
}  // namespace velmora::cli_testing
