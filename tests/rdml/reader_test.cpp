/*
 * Checks how TRDML12 turns RDML 1.2 text into an RdmlFileData, which failures it reports and how
 * it counts reactions. Most cases start from one shared document, written to a scratch file and
 * read by path or parsed into an RdmlDocument first; the failure cases swap a single piece of it.
 * By path, readRDMLlengths may come before readRDMLdata but need not. Counting and reading the
 * same form object share state, so several tests look at what one call leaves for the next.
 */
#include <gtest/gtest.h>

#include "engine/number_text.h"
#include "rdml/rdml12_reader.h"
#include "rdml/rdml_error.h"
#include "zip_fixture.h"

namespace velmora {
namespace {

// A small RDML 1.2 document with a comma as decimal separator: two dyes, two targets,
// three samples with two annotations each, two experiments, the first with a run of four
// reactions, one with a second data element, and a run of one, the second with an
// empty run.
const std::string small_document = R"(<?xml version="1.0" encoding="UTF-8"?>
<rdml xmlns="http://www.rdml.org" version="1.2">
<dateMade>2026-12-01T10:00:00</dateMade>
<dye id="SYBR Green"/>
<dye id="FAM"/>
<sample id="S 1"><type>unkn</type>
 <annotation><property>tissue</property><value>liver</value></annotation>
 <annotation><property>treatment</property><value>none</value></annotation></sample>
<sample id="S2">
 <annotation><property>tissue</property><value>heart</value></annotation>
 <annotation><property>treatment</property><value>drug</value></annotation></sample>
<sample id="S3">
 <annotation><property>tissue</property><value>liver</value></annotation>
 <annotation><property>dose</property><value>5</value></annotation></sample>
<target id="Gene A"><type>toi</type><amplificationEfficiency>1,9</amplificationEfficiency>
 <amplificationEfficiencySE>0,023456</amplificationEfficiencySE></target>
<target id="HK"><amplificationEfficiency>2</amplificationEfficiency>
 <amplificationEfficiencySE>0</amplificationEfficiencySE></target>
<experiment id="Exp 1">
 <run id="Plate 1"><runDate>2026-11-30</runDate>
  <react id="1"><sample id="S 1"/><data><tar id="Gene A"/><cq>23,456</cq>
   <adp><cyc>1</cyc><fluor>0,5</fluor></adp><quantFluor>1000</quantFluor></data></react>
  <react id="2"><sample id="S2"/><data><tar id="HK"/><cq>-1</cq><quantFluor>0,25</quantFluor></data>
   <data><tar id="Gene A"/><cq>30</cq><quantFluor>9</quantFluor></data></react>
  <react id="13"><sample id="S3"/><data><tar id="Gene A"/><cq>0</cq><quantFluor>12,5</quantFluor></data></react>
  <react id="14"><sample id="s2"/><data><tar id="hk"/><cq>20</cq><quantFluor>1</quantFluor></data></react>
 </run>
 <run id="Plate 2"><react id="1"><sample id="S2"/><data><tar id="HK"/><cq>1</cq><quantFluor>1</quantFluor></data></react></run>
</experiment>
<experiment id="Exp 2"><run id="Other"/></experiment>
</rdml>
)";

// Formats with a full stop whatever separator the document used, so a value read from "1,9" is
// compared as "1.9" and the expected texts stay the same for both separators.
std::string text_of(double value) {
    return float_to_text(value, '.');
}

TEST(TRDML12Test, ReadsTheValuesOfASmallDocument) {
    testing::ScratchFolder folder;
    const std::string path = folder.file("doc.xml");
    testing::write_file(path, small_document);

    TRDML12 form;
    std::vector<int> seen;
    // The callback is set before the first call, so `seen` gathers the reports of both the lengths
    // call and the data call.
    form.on_progress = [&] { seen.push_back(form.progress_position()); };
    // This counts react elements, not rows: 4 in Plate 1, 1 in Plate 2 and 0 in the empty run make
    // 5. The data call below gives 6 rows, because react 2 has two data elements.
    EXPECT_EQ(form.readRDMLlengths(path), 5);
    EXPECT_EQ(form.progress_max(), 5);
    const RdmlFileData data = form.readRDMLdata(path, ',');
    // Progress reports 0 twice before the first reaction is done and then climbs by one per react
    // element to the maximum of 5. The second data element of react 2 adds a row but no step.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(data.version, "1.2");
    // The run without reactions is listed too, so Exp 2 with its run Other takes the third place
    // although no row points to it.
    ASSERT_EQ(data.runs.size(), 3u);
    EXPECT_EQ(data.runs[1].experimentid, "Exp 1");
    EXPECT_EQ(data.runs[1].runid, "Plate 2");
    EXPECT_EQ(data.runs[2].experimentid, "Exp 2");
    EXPECT_EQ(data.runs[2].runid, "Other");

    // These single fields describe the first run of the first experiment, and the dye is the first
    // of the two in the file. Later runs are told apart by data.runs and data.reactruns.
    EXPECT_EQ(data.experimentid, "Exp 1");
    EXPECT_EQ(data.runid, "Plate 1");
    EXPECT_EQ(data.rundate, "2026-11-30");
    EXPECT_EQ(data.dyeid, "SYBR Green");

    EXPECT_EQ(data.targetids, (std::vector<std::string>{"Gene A", "HK"}));
    // Efficiencies and their standard errors are parallel to targetids, counted from 0 in file
    // order: index 0 is Gene A with 1,9 and index 1 is HK with 2.
    ASSERT_EQ(data.targeteffs.size(), 2u);
    EXPECT_EQ(text_of(data.targeteffs[0]), "1.9");
    EXPECT_EQ(text_of(data.targeteffs[1]), "2");
    EXPECT_EQ(text_of(data.targeteffses[0]), "0.023456");
    EXPECT_EQ(text_of(data.targeteffses[1]), "0");

    // The count is per sample, not the six annotations of the whole file. Samples must agree in
    // this number but not in the property names: the second property of S3 is "dose" where the
    // others have "treatment".
    EXPECT_EQ(data.annotationcount, 2u);
    ASSERT_EQ(data.samples.size(), 3u);
    EXPECT_EQ(data.samples[0].id, "S 1");
    EXPECT_EQ(data.samples[2].id, "S3");
    ASSERT_EQ(data.samples[2].annotations.size(), 2u);
    EXPECT_EQ(data.samples[2].annotations[1].property, "dose");
    EXPECT_EQ(data.samples[2].annotations[1].value, "5");
    EXPECT_EQ(data.samples[1].annotations[0].value, "heart");

    // A row per data element, of every run.
    EXPECT_EQ(data.reactioncount, 6);
    // Rows start at 1 and place 0 stays empty. Row 5 keeps the spelling "s2" of its reaction
    // although the sample is defined as "S2", so ids are matched without regard to letter case but
    // are not rewritten; the target "hk" below behaves the same.
    EXPECT_EQ(data.reactsamples,
              (std::vector<std::string>{"", "S 1", "S2", "S2", "S3", "s2", "S2"}));
    EXPECT_EQ(data.reacttargets,
              (std::vector<std::string>{"", "Gene A", "HK", "Gene A", "Gene A", "hk", "HK"}));
    // A name joins reaction id, sample and target with single blanks after the blanks inside the
    // ids are dropped: id 1, "S 1" and "Gene A" give "1 S1 GeneA". Without that, the three parts
    // could not be told apart by their blanks.
    EXPECT_EQ(data.reactnames, (std::vector<std::string>{"", "1 S1 GeneA", "2 S2 HK", "2 S2 GeneA",
                                                         "13 S3 GeneA", "14 s2 hk", "1 S2 HK"}));
    // Each entry is an index from 0 into data.runs, while the rows count from 1. Rows 1 to 5
    // belong to Plate 1 (0) and row 6 to Plate 2 (1); the 0 in front is just the unused place.
    EXPECT_EQ(data.reactruns, (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    ASSERT_EQ(data.reactcq.size(), 7u);
    EXPECT_EQ(text_of(data.reactcq[1]), "23.456");
    // A cq of -1 or 0 is passed on as an ordinary number. An empty cq element, by contrast, is a
    // failure, as the failure cases further down show.
    EXPECT_EQ(data.reactcq[2], -1.0);
    EXPECT_EQ(data.reactcq[3], 30.0);
    EXPECT_EQ(data.reactcq[4], 0.0);
    EXPECT_EQ(data.reactnq[1], 1000.0);
    EXPECT_EQ(data.reactnq[2], 0.25);
    EXPECT_EQ(data.reactnq[4], 12.5);
    // The curves are read only when asked for.
    EXPECT_TRUE(data.reactcurves[1].cycles.empty());
}

TEST(TRDML12Test, ReadsThePrefixedFormWithAFullStop) {
    // All elements carry a prefix bound to the RDML namespace, so the reader has to find them
    // without relying on the bare tag names. The text is parsed in memory, which also covers
    // read_document without a file.
    const RdmlDocument document = RdmlDocument::parse(
        "<r:rdml xmlns:r=\"http://www.rdml.org\" version=\"1.2\"><r:dye id=\"d\"/>"
        "<r:sample id=\"s\"><r:annotation><r:property>p</r:property><r:value>v</r:value>"
        "</r:annotation></r:sample><r:target id=\"t\"><r:amplificationEfficiency>1.95"
        "</r:amplificationEfficiency><r:amplificationEfficiencySE>0.01"
        "</r:amplificationEfficiencySE></r:target><r:experiment id=\"e\"><r:run id=\"r\">"
        "<r:react id=\"7\"><r:sample id=\"s\"/><r:data><r:tar id=\"t\"/><r:cq>21.5</r:cq>"
        "<r:quantFluor>0.5</r:quantFluor></r:data></r:react></r:run></r:experiment></r:rdml>");
    EXPECT_EQ(TRDML12::reaction_count(document), 1);
    TRDML12 form;
    const RdmlFileData data = form.read_document(document, '.');
    EXPECT_EQ(data.reactnames[1], "7 s t");
    EXPECT_EQ(data.reactcq[1], 21.5);
    EXPECT_EQ(text_of(data.targeteffs[0]), "1.95");
    EXPECT_EQ(data.samples[0].annotations[0].property, "p");
}

// Replaces the first occurrence of `from` in the small document.
std::string changed(const std::string& from, const std::string& to) {
    // Works on a copy, so the shared document stays whole for the next case. Since the first match
    // is replaced, changing `<tar id="HK"/>` hits reaction 2 and leaves the one in Plate 2 alone,
    // which is why that case expects "Reaction 2".
    std::string text = small_document;
    const size_t at = text.find(from);
    // Throws when the piece is absent. Otherwise an edit to the shared document could leave a case
    // unchanged, and it would then fail far from the cause.
    if (at == std::string::npos) throw std::logic_error("not in the document: " + from);
    text.replace(at, from.size(), to);
    return text;
}

TEST(TRDML12Test, EveryReadingFailureSaysWhatAndWhere) {
    const struct {
        const char* title;
        std::string text;
        // The start of the expected message, not all of it: the XML case stops at the colon, where
        // the parser's own words would follow. Each message names the element by id or position,
        // such as "Reaction number 3" for the third react, whose id "3B" cannot be used.
        const char* message;
    } cases[] = {
        {"malformed XML", changed("</rdml>", "</rdm>"), "The file is no well-formed XML:"},
        {"target with an empty efficiency",
         changed("<amplificationEfficiency>2</amplificationEfficiency>",
                 "<amplificationEfficiency></amplificationEfficiency>"),
         "Target \"HK\": element amplificationEfficiency '' is not a valid floating point value"},
        {"target with a malformed standard error",
         changed("<amplificationEfficiencySE>0,023456", "<amplificationEfficiencySE>0.023456"),
         "Target \"Gene A\": element amplificationEfficiencySE '0.023456' is not a valid "
         "floating point value"},
        {"reaction id neither a number nor a well",
         changed("<react id=\"13\">", "<react id=\"3B\">"),
         "Reaction number 3 of run \"Plate 1\": its id \"3B\" is neither an integer nor a well"},
        {"malformed curve point", changed("<fluor>0,5</fluor>", "<fluor>high</fluor>"),
         "Reaction 1 (sample \"S 1\", target \"Gene A\"): element adp/fluor 'high' is not a valid"},
        {"reaction without data",
         changed("<data><tar id=\"Gene A\"/><cq>0</cq><quantFluor>12,5</quantFluor></data>", ""),
         "Reaction 13 (sample \"S3\"): element data is missing"},
        {"empty cq", changed("<cq>0</cq>", "<cq></cq>"),
         "Reaction 13 (sample \"S3\", target \"Gene A\"): element cq '' is not a valid floating "
         "point value"},
        {"empty quantFluor", changed("<quantFluor>1000</quantFluor>", "<quantFluor/>"),
         "Reaction 1 (sample \"S 1\", target \"Gene A\"): element quantFluor '' is not a valid"},
        {"sample with fewer annotations",
         changed("<annotation><property>tissue</property><value>heart</value></annotation>", ""),
         "Sample \"S2\" has 1 annotation elements, sample \"S 1\" has 2"},
        {"no sample",
         "<rdml xmlns=\"http://www.rdml.org\"><dye id=\"d\"/><experiment><run/>"
         "</experiment></rdml>",
         "The file has no sample element"},
        {"reaction naming a sample the file lacks",
         changed("<react id=\"13\"><sample id=\"S3\"/>", "<react id=\"13\"><sample id=\"S9\"/>"),
         "Reaction 13 (sample \"S9\"): the file defines no sample \"S9\""},
        {"reaction without a sample",
         changed("<react id=\"13\"><sample id=\"S3\"/>", "<react id=\"13\">"),
         "Reaction 13 (sample \"\"): the file defines no sample \"\""},
        {"reaction naming a target the file lacks",
         changed("<tar id=\"HK\"/>", "<tar id=\"Other\"/>"),
         "Reaction 2 (sample \"S2\", target \"Other\"): the file defines no target \"Other\""},
        {"two targets of one id", changed("<target id=\"HK\">", "<target id=\"Gene A\">"),
         "Target \"Gene A\" is defined twice"},
        {"two samples of one id", changed("<sample id=\"S3\">", "<sample id=\"S2\">"),
         "Sample \"S2\" is defined twice"},
        {"two targets whose ids differ in letter case",
         changed("<target id=\"HK\">", "<target id=\"gene a\">"),
         "Targets \"Gene A\" and \"gene a\" differ only in letter case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        testing::ScratchFolder folder;
        const std::string path = folder.file("doc.xml");
        testing::write_file(path, c.text);
        TRDML12 form;
        // Curve points are read only with this flag set. Without it the case with
        // `<fluor>high</fluor>` would be read without a failure.
        form.read_curves = true;
        try {
            // Both calls stand in one try block, so a case passes whichever of them reports the
            // fault. ADD_FAILURE does not end the test, so the remaining cases still run.
            form.readRDMLlengths(path);
            form.readRDMLdata(path, ',');
            ADD_FAILURE() << "read without failure";
        } catch (const RdmlError& error) {
            // Cuts the real message to the length of the expected start. A message shorter than
            // that start stays whole and so fails the comparison.
            EXPECT_EQ(std::string(error.what()).substr(0, std::string(c.message).size()),
                      c.message);
        }
    }
}

TEST(TRDML12Test, TheReactionCountNeedsAnExperimentWithARun) {
    // A single experiment without a run is named in the message, while several are given by their
    // number. These messages are compared in full.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"<rdml xmlns=\"http://www.rdml.org\"><dye id=\"d\"/></rdml>",
         "The file has no experiment element"},
        {"<rdml xmlns=\"http://www.rdml.org\"><experiment id=\"E\"/></rdml>",
         "Experiment \"E\" has no run element"},
        {"<rdml xmlns=\"http://www.rdml.org\"><experiment id=\"A\"/><experiment id=\"B\"/>"
         "<experiment id=\"C\"/></rdml>",
         "None of the 3 experiments of the file has a run element"},
    };
    for (const auto& c : cases) {
        const RdmlDocument document = RdmlDocument::parse(c.text);
        try {
            TRDML12::reaction_count(document);
            ADD_FAILURE() << c.text;
        } catch (const RdmlError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(TRDML12Test, ReadsTheDataWithoutAPriorLengthsCall) {
    testing::ScratchFolder folder;
    const std::string path = folder.file("doc.xml");
    testing::write_file(path, small_document);
    TRDML12 form;
    const RdmlFileData data = form.readRDMLdata(path, ',');
    EXPECT_EQ(data.reactioncount, 6);
    // The position ends at 5, the react elements, although 6 rows were read; the reading therefore
    // counts for itself when no lengths call came before.
    EXPECT_EQ(form.progress_position(), 5);
}

TEST(TRDML12Test, CountedReactionsServeOnlyTheirOwnDocument) {
    const RdmlDocument small = RdmlDocument::parse(small_document);
    // Reaction 14 is taken out, leaving 4 react elements and 5 rows. The row number thus tells
    // which document's reactions a reading used: 6 for `small`, 5 for `other`.
    const RdmlDocument other = RdmlDocument::parse(
        changed("<react id=\"14\"><sample id=\"s2\"/><data><tar id=\"hk\"/><cq>20</cq>"
                "<quantFluor>1</quantFluor></data></react>",
                ""));
    const struct {
        const char* title;
        const RdmlDocument* counted;  // nullptr: no count before the reading
        const RdmlDocument* read;
        int reactions;
    } cases[] = {
        {"same document", &small, &small, 6},
        {"no count", nullptr, &small, 6},
        {"counted another document", &small, &other, 5},
        {"counted the other way round", &other, &small, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TRDML12 form;
        // Counting keeps a list of reactions in the form for the next reading. If that list were
        // used for a different document, the third case would give the 6 rows of `small` instead
        // of 5.
        if (c.counted) form.count_reactions(*c.counted);
        const RdmlFileData data = form.read_document(*c.read, ',');
        EXPECT_EQ(data.reactioncount, c.reactions);
        EXPECT_EQ(data.reactnames[1], "1 S1 GeneA");
        // The kept list is used up: a second reading walks the document's own run.
        EXPECT_EQ(form.read_document(*c.read, ',').reactnames, data.reactnames);
    }

    // A reading that fails before the reactions leaves nothing behind for the next one.
    const RdmlDocument twice =
        RdmlDocument::parse(changed("<target id=\"HK\">", "<target id=\"Gene A\">"));
    TRDML12 form;
    // Counting does not look at the targets, so the duplicate id passes here and stops the reading
    // on the next line. If the list counted here survived that failure, the last reading would
    // give 6 rows; the 5 expected are those of `other`.
    EXPECT_EQ(form.count_reactions(twice), 5);
    EXPECT_THROW(form.read_document(twice, ','), RdmlError);
    EXPECT_EQ(form.read_document(other, ',').reactioncount, 5);
}

TEST(SetArrayLengthsTest, GivesEachReactionArrayNPlusOnePlaces) {
    RdmlFileData data;
    // The arrays get 4 places for 3 reactions because rows are numbered from 1 and place 0 is
    // unused, while reactioncount itself stays 3.
    setarraylengths(data, 3);
    EXPECT_EQ(data.reactioncount, 3);
    EXPECT_EQ(data.reactsamples.size(), 4u);
    EXPECT_EQ(data.reacttargets.size(), 4u);
    EXPECT_EQ(data.reactnq.size(), 4u);
    EXPECT_EQ(data.reactcq.size(), 4u);
    EXPECT_EQ(data.reactnames.size(), 4u);
}

}  // namespace
}  // namespace velmora
