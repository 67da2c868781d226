#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rdml/rdml_document.h"

namespace velmora {

// One annotation of a sample: property name and value, as written in the file.
struct RdmlAnnotation {
    std::string property;
    std::string value;
};

// A sample with exactly `RdmlFileData::annotationcount` annotations.
struct RdmlSample {
    std::string id;
    std::vector<RdmlAnnotation> annotations;
};

// The values read from one RDML 1.2 file. Numbers have passed through single precision.
// The per-reaction arrays have n+1 places; place 0 is not used, reaction i is at i.
struct RdmlFileData {
    std::string experimentid;  // id of the first experiment
    std::string runid;         // id and date of its first run (not used further)
    std::string rundate;
    std::string dyeid;  // id of the first dye

    // Targets in document order, index t = 0 ... T-1.
    std::vector<std::string> targetids;
    std::vector<double> targeteffs;
    std::vector<double> targeteffses;

    // Samples in document order; A, the largest annotation count, at least 1.
    std::vector<RdmlSample> samples;
    size_t annotationcount = 1;

    // Reactions of the first run of the first experiment, i = 1 ... n.
    int reactioncount = 0;
    std::vector<std::string> reactsamples;
    std::vector<std::string> reacttargets;
    std::vector<double> reactnq;
    std::vector<double> reactcq;
    std::vector<std::string> reactnames;
};

// Sizes the five per-reaction arrays to n+1 places and records n.
void setarraylengths(RdmlFileData& data, int n);

// The reader of RDML 1.2 files, with the state of its progress window "Preparing RDML
// 1.2": a bar from 0 to n advanced once per reaction read. The document is parsed once
// by readRDMLlengths and reused by readRDMLdata for the same file.
// Every reading failure throws RdmlError saying which element of which sample, target
// or reaction is missing or malformed.
class TRDML12 {
  public:
    static constexpr const char* caption = "Preparing RDML 1.2";

    // Loads the document and returns n, the number of reactions of the first run of the
    // first experiment; sets the bar's range to 0 ... n.
    int readRDMLlengths(const std::string& xml_file);
    // The same on a document already in memory, which read_document then reads.
    int readRDMLlengths(const RdmlDocument& document);
    // Reads all values of the document, numbers written with `separator`.
    RdmlFileData readRDMLdata(const std::string& xml_file, char separator);

    // The same on a document in memory. count_reactions keeps the reactions it found, so
    // that the next read_document of the same document, unchanged in between, does not
    // walk the list again; reaction_count keeps nothing.
    static int reaction_count(const RdmlDocument& document);
    int count_reactions(const RdmlDocument& document);
    RdmlFileData read_document(const RdmlDocument& document, char separator);

    int progress_max() const { return progress_max_; }
    int progress_position() const { return progress_position_; }
    // Called whenever the bar changes, so that the window can repaint it.
    std::function<void()> on_progress;

  private:
    void set_progress(int position);

    std::optional<RdmlDocument> document_;
    std::string document_file_;
    // The reactions found by count_reactions and the serial of their document, until
    // read_document takes them.
    std::optional<RdmlList> reactions_;
    std::uint64_t reactions_document_ = 0;
    int progress_max_ = 0;
    int progress_position_ = 0;
};

}  // namespace velmora
