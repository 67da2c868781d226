#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "rdmlprep/curve_analysis.h"

namespace velmora::testing {

// One data element of a fixture reaction: its target, the texts of cq and quantFluor
// (empty: no element) and the curve written as adp points (empty: none).
struct FixtureData {
    std::string target;
    std::string cq;
    std::string nq;
    ReactionCurve curve;
};

struct FixtureReaction {
    std::string id;
    std::string sample;
    std::vector<FixtureData> data;
};

// A run; runs of the same experiment that follow each other share its element.
struct FixtureRun {
    std::string experiment;
    std::string id;
    std::vector<FixtureReaction> reactions;
};

// A target with the texts of its efficiency, standard error and type (empty: no element).
struct FixtureTarget {
    std::string id;
    std::string efficiency;
    std::string se;
    std::string type = "toi";
};

// A sample and its type (empty: no type element); no annotations.
struct FixtureSample {
    std::string id;
    std::string type;
};

// An RDML document written by hand from the schemas' element order: dye "SYBR" (from
// RDML 1.1 on), samples, targets, experiments with their runs.
struct FixtureDocument {
    std::string version = "1.2";
    std::vector<FixtureSample> samples;
    std::vector<FixtureTarget> targets;
    std::vector<FixtureRun> runs;
};

inline std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

inline std::string rdml_text(const FixtureDocument& document) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdml version=\"" +
                      document.version + "\" xmlns=\"http://www.rdml.org\">\n";
    const bool old = document.version == "1.0";
    if (!old) xml += "<dye id=\"SYBR\"/>\n";
    for (const FixtureSample& sample : document.samples) {
        xml += "<sample id=\"" + sample.id + "\">";
        if (!sample.type.empty()) xml += "<type>" + sample.type + "</type>";
        xml += "</sample>\n";
    }
    for (const FixtureTarget& target : document.targets) {
        xml += "<target id=\"" + target.id + "\">";
        if (!target.type.empty()) xml += "<type>" + target.type + "</type>";
        if (!target.efficiency.empty()) {
            xml += "<amplificationEfficiency>" + target.efficiency + "</amplificationEfficiency>";
        }
        if (!target.se.empty()) {
            xml += "<amplificationEfficiencySE>" + target.se + "</amplificationEfficiencySE>";
        }
        xml += old ? "<dyeId>SYBR</dyeId>" : "<dyeId id=\"SYBR\"/>";
        xml += "</target>\n";
    }
    std::string open_experiment;
    for (const FixtureRun& run : document.runs) {
        if (run.experiment != open_experiment) {
            if (!open_experiment.empty()) xml += "</experiment>\n";
            xml += "<experiment id=\"" + run.experiment + "\">\n";
            open_experiment = run.experiment;
        }
        xml += "<run id=\"" + run.id + "\">\n";
        for (const FixtureReaction& reaction : run.reactions) {
            xml += "<react id=\"" + reaction.id + "\"><sample id=\"" + reaction.sample + "\"/>";
            for (const FixtureData& data : reaction.data) {
                xml += "<data><tar id=\"" + data.target + "\"/>";
                if (!data.cq.empty()) xml += "<cq>" + data.cq + "</cq>";
                for (size_t p = 0; p < data.curve.cycles.size(); ++p) {
                    xml += "<adp><cyc>" + number_text(data.curve.cycles[p]) + "</cyc><fluor>" +
                           number_text(data.curve.fluorescence[p]) + "</fluor></adp>";
                }
                if (!data.nq.empty()) xml += "<quantFluor>" + data.nq + "</quantFluor>";
                xml += "</data>";
            }
            xml += "</react>\n";
        }
        xml += "</run>\n";
    }
    if (!open_experiment.empty()) xml += "</experiment>\n";
    return xml + "</rdml>\n";
}

}  // namespace velmora::testing
