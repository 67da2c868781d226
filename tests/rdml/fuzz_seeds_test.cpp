/*
 * Writes small RDML documents to a folder, as bare XML and packed in archives, and checks that
 * valid ones read completely and that documents of another version are refused. The folder is the
 * one named by VELMORA_FUZZ_CORPUS, where the files stay for the fuzzer, or else a scratch folder.
 * The valid documents go through extraction, the version scan and then the two reader passes,
 * lengths before data. The refused ones are checked in memory, by the text scan and by the parsed
 * root element, and only their archives are written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "rdml/rdml12_reader.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"
#include "rdml/temp_xml_file.h"
#include "zip_fixture.h"

namespace velmora {
namespace {

// Valid RDML 1.2 documents of different shapes. The test checks that each reads
// cleanly, as a document and packed into an archive; with VELMORA_FUZZ_CORPUS set it
// also leaves them there as the fuzzer's seed corpus.
const char* const seed_documents[] = {
    R"(<?xml version="1.0" encoding="UTF-8"?>
<rdml xmlns="http://www.rdml.org" version="1.2">
<dye id="SYBR"/>
<sample id="S1"><annotation><property>tissue</property><value>liver</value></annotation></sample>
<sample id="S2"><annotation><property>tissue</property><value>heart</value></annotation></sample>
<target id="GAPDH"><amplificationEfficiency>1.93</amplificationEfficiency>
 <amplificationEfficiencySE>0.01</amplificationEfficiencySE></target>
<experiment id="E"><run id="P1"><runDate>2026-12-01</runDate>
 <react id="1"><sample id="S1"/><data><tar id="GAPDH"/><cq>21.5</cq>
  <adp><cyc>1</cyc><fluor>0.01</fluor></adp><adp><cyc>2</cyc><fluor>0.02</fluor></adp>
  <quantFluor>0.2</quantFluor></data></react>
 <react id="2"><sample id="S2"/><data><tar id="GAPDH"/><cq>-1</cq><quantFluor>0.2</quantFluor></data></react>
</run></experiment>
</rdml>
)",
    R"(<?xml version="1.0" encoding="UTF-8"?>
<rdml xmlns="http://www.rdml.org" xmlns:r="http://www.rdml.org" version="1.2">
<r:dye id="FAM"/>
<r:sample id="A"><r:annotation><r:property>cell line</r:property><r:value>HEK</r:value></r:annotation></r:sample>
<r:target id="T"><r:amplificationEfficiency>2,01</r:amplificationEfficiency>
 <r:amplificationEfficiencySE>0,02</r:amplificationEfficiencySE></r:target>
<r:experiment id="X"><r:run id="R">
 <r:react id="7"><r:sample id="A"><r:annotation><r:property>cell line</r:property><r:value>HEK</r:value></r:annotation></r:sample><r:data><r:tar id="T"/><r:cq>30,25</r:cq>
  <r:adp><r:cyc>1</r:cyc><r:fluor>1,5</r:fluor></r:adp><r:quantFluor>0,5</r:quantFluor></r:data></r:react>
</r:run></r:experiment>
</rdml>
)",
    R"(<?xml version="1.0" encoding="UTF-8"?>
<rdml xmlns="http://www.rdml.org" version="1.2"><dye id="d"/>
<sample id="only"><annotation><property>p</property><value>v</value></annotation></sample>
<target id="t"><amplificationEfficiency>1.8</amplificationEfficiency><amplificationEfficiencySE>0</amplificationEfficiencySE></target>
<experiment id="e"><run id="r"><react id="3"><sample id="only"/><data><tar id="t"/><cq>20.5</cq><quantFluor>0.1</quantFluor></data></react></run></experiment></rdml>
)",
};

// Documents that were once refused although valid: integer Cq values beside a
// fractional efficiency, and the first Cq far down a file of many samples.
std::vector<std::string> once_refused_documents() {
    // The head takes three lines. Line counts matter below, because the position of the first
    // numbers in the file is what one of the documents is about.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdml xmlns=\"http://www.rdml.org\" "
        "version=\"1.2\">\n<dye id=\"d\"/>\n";
    // The efficiency and its error are the only numbers with a fraction that matter in the first
    // document, whose cq values are integers.
    const std::string target =
        "<target id=\"t\"><amplificationEfficiency>1.914</amplificationEfficiency>\n"
        "<amplificationEfficiencySE>0.012</amplificationEfficiencySE></target>\n";
    // Each sample takes three lines, so the number of samples sets how far down the first reaction
    // stands.
    const auto sample = [](int s) {
        return "<sample id=\"S" + std::to_string(s) +
               "\">\n<annotation><property>p</property><value>v</value></annotation>\n"
               "</sample>\n";
    };
    // The id of the reaction and the number of the sample are separate, so that several reactions
    // can share a sample.
    const auto reaction = [](int id, int s, const std::string& cq) {
        return "<react id=\"" + std::to_string(id) + "\"><sample id=\"S" + std::to_string(s) +
               "\"/><data><tar id=\"t\"/><cq>" + cq +
               "</cq><quantFluor>0.25</quantFluor></data></react>\n";
    };
    // Both reactions use sample 1, the only one declared here.
    std::string integers = head + sample(1) + target + "<experiment id=\"e\"><run id=\"r\">\n" +
                           reaction(1, 1, "20") + reaction(2, 1, "21") +
                           "</run></experiment>\n</rdml>\n";
    std::string many = head;
    for (int s = 1; s <= 400; ++s) many += sample(s);
    many += target + "<experiment id=\"e\"><run id=\"r\">\n";
    // Every sample gets one reaction, so this document has 400 of them.
    for (int s = 1; s <= 400; ++s) many += reaction(s, s, "22.5");
    many += "</run></experiment>\n</rdml>\n";
    return {integers, many};
}

TEST(FuzzSeeds, EverySeedReads) {
    testing::ScratchFolder scratch;
    const char* corpus = std::getenv("VELMORA_FUZZ_CORPUS");
    // Without the variable the files go to the scratch folder. The scratch object is declared
    // first and lives to the end of the test, so its path stays valid throughout.
    const std::filesystem::path folder =
        corpus != nullptr ? std::filesystem::path(corpus) : scratch.path();
    // An existing folder is no error for create_directories, so the corpus folder can be used
    // again. The same file names are then written once more.
    std::filesystem::create_directories(folder);
    std::vector<std::string> documents(std::begin(seed_documents), std::end(seed_documents));
    // The returned vector lives as long as the loop runs, so its strings can be moved out instead
    // of copied.
    for (std::string& document : once_refused_documents()) documents.push_back(std::move(document));
    int k = 0;
    for (const std::string& document : documents) {
        // Numbers start at 1: the three literal documents become seed1 to seed3, the two built
        // ones seed4 and seed5. The number is also what a failed check prints.
        ++k;
        const std::string xml = (folder / ("seed" + std::to_string(k) + ".xml")).string();
        const std::string rdml = (folder / ("seed" + std::to_string(k) + ".rdml")).string();
        testing::write_file(xml, document);
        testing::write_zip(rdml, {{"rdml_data.xml", document}});

        // A new temporary file for each document, so no pass can see the XML extracted in the pass
        // before.
        const TempXmlFile extracted;
        ASSERT_TRUE(ExtractXMLFromRdml(rdml, extracted.path(), nullptr).ok()) << k;
        // The extracted text must equal the packed one byte for byte. The steps below read the
        // bare XML file, and this equality lets their result stand for the archive as well.
        EXPECT_EQ(testing::read_file(extracted.path()), document);
        EXPECT_EQ(GetRDMLversion(xml), "1.2") << k;
        TRDML12 form;
        // The same reader object first counts the reactions and then reads them; keep this order,
        // as in the calls here.
        const int reactions = form.readRDMLlengths(xml);
        // The separator is taken from each file, since the second document writes its fractions
        // with a comma ("30,25") and the others with a point.
        const RdmlFileData data = form.readRDMLdata(xml, GetInputSeparator(xml));
        // The arrays of a file are counted from 1 and slot 0 is spare, so 2 reactions give 3
        // names.
        EXPECT_EQ(data.reactnames.size(), static_cast<size_t>(reactions) + 1) << k;
    }
}

// Each document here is one where a search in the text finds 1.2 while the root element says
// something else.
TEST(FuzzSeeds, DocumentsOfAnotherVersionThanTheScanSaysAreRefused) {
    // Once read as 1.2: versions that begin with "1.2", and a comment before the root.
    testing::ScratchFolder scratch;
    // Chosen as in the test above, so that both sets of files land in the same corpus; the name
    // "refused" keeps them apart from the seeds.
    const char* corpus = std::getenv("VELMORA_FUZZ_CORPUS");
    const std::filesystem::path folder =
        corpus != nullptr ? std::filesystem::path(corpus) : scratch.path();
    std::filesystem::create_directories(folder);
    const std::string valid = seed_documents[0];
    std::vector<std::string> documents;
    for (const char* version : {"1.20", "1.2.1", "1.2x"}) {
        std::string text = valid;
        // The search starts at the root tag, and 13 is the length of the attribute version="1.2"
        // with its quotes.
        text.replace(text.find("version=\"1.2\"", text.find("<rdml")), 13,
                     std::string("version=\"") + version + "\"");
        documents.push_back(text);
    }
    std::string behind_comment = valid;
    // The root's version is changed before the comment goes in. The other way round, the search
    // for the rdml tag would stop at the one inside the comment, and the real root would keep 1.2.
    behind_comment.replace(behind_comment.find("version=\"1.2\"", behind_comment.find("<rdml")), 13,
                           "version=\"2.0\"");
    // Placed after the first line break, the comment follows the XML declaration and precedes the
    // root, so a search from the top meets it first.
    behind_comment.insert(behind_comment.find('\n') + 1, "<!-- <rdml version=\"1.2\" -->\n");
    documents.push_back(behind_comment);
    int k = 0;
    for (const std::string& document : documents) {
        ++k;
        testing::write_zip((folder / ("refused" + std::to_string(k) + ".rdml")).string(),
                           {{"rdml_data.xml", document}});
        // Both checks are needed together: the scan must be misled, or the document would not show
        // that the check of the parsed root does the refusing.
        EXPECT_EQ(rdml_version_of_text(document), "1.2") << k;
        EXPECT_TRUE(root_version_refusal(RdmlDocument::parse(document)).has_value()) << k;
    }
}

}  // namespace
}  // namespace velmora
