#include "rdml/rdml12_reader.h"

#include <unordered_map>
#include <utility>

#include "engine/number_text.h"
#include "engine/text_util.h"
#include "rdml/rdml_error.h"

namespace velmora {
namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Appends `text` with every space removed.
void append_without_spaces(std::string& result, const std::string& text) {
    for (char c : text) {
        if (c != ' ') result += c;
    }
}

// The first experiment and its first run.
std::pair<RdmlElement, RdmlElement> first_run(const RdmlDocument& document) {
    const RdmlElement experiment = document.root().find_child("experiment");
    if (!experiment.exists()) throw RdmlError("The file has no experiment element");
    const RdmlElement run = experiment.find_child("run");
    if (!run.exists()) {
        throw RdmlError("Experiment " + quoted(experiment.attribute("id")) + " has no run element");
    }
    return {experiment, run};
}

// A required float `element` named `name`; `where()` names the owner for the message.
// It is called only when the value fails, so that a file that reads cleanly builds no
// message texts.
template <typename Where>
double required_float(const RdmlElement& element, const char* name, char separator,
                      const Where& where) {
    if (!element.exists()) throw RdmlError(where() + ": element " + name + " is missing");
    try {
        return element.float_value(separator);
    } catch (const ConversionError& error) {
        throw RdmlError(where() + ": element " + name + " " + error.what());
    }
}

// The ids of one kind of element, looked up as the import does: ignoring letter case.
using IdSet = std::unordered_map<std::string, std::string>;

// Adds `id` to the ids of its kind; an id that stands twice (letter case ignored) makes
// the file ambiguous: every reaction that names it could mean either element.
void add_unique_id(IdSet& ids, const std::string& id, const char* kind) {
    const auto [place, added] = ids.try_emplace(lower_ascii(id), id);
    if (added) return;
    if (place->second == id)
        throw RdmlError(std::string(kind) + " " + quoted(id) + " is defined twice");
    throw RdmlError(std::string(kind) + "s " + quoted(place->second) + " and " + quoted(id) +
                    " differ only in letter case");
}

bool defines(const IdSet& ids, const std::string& id) {
    return ids.count(lower_ascii(id)) > 0;
}

}  // namespace

void setarraylengths(RdmlFileData& data, int n) {
    const auto places = static_cast<size_t>(n < 0 ? 0 : n) + 1;
    data.reactioncount = n < 0 ? 0 : n;
    data.reactsamples.assign(places, std::string());
    data.reacttargets.assign(places, std::string());
    data.reactnq.assign(places, 0.0);
    data.reactcq.assign(places, 0.0);
    data.reactnames.assign(places, std::string());
}

int TRDML12::reaction_count(const RdmlDocument& document) {
    return static_cast<int>(first_run(document).second.items("react").count());
}

int TRDML12::count_reactions(const RdmlDocument& document) {
    reactions_.reset();
    reactions_ = first_run(document).second.items("react");
    reactions_document_ = document.serial();
    return static_cast<int>(reactions_->count());
}

int TRDML12::readRDMLlengths(const std::string& xml_file) {
    reactions_.reset();
    document_.reset();
    document_ = RdmlDocument::load(xml_file);
    document_file_ = xml_file;
    return readRDMLlengths(*document_);
}

int TRDML12::readRDMLlengths(const RdmlDocument& document) {
    progress_max_ = count_reactions(document);
    set_progress(0);
    return progress_max_;
}

RdmlFileData TRDML12::readRDMLdata(const std::string& xml_file, char separator) {
    if (!document_ || document_file_ != xml_file) {
        reactions_.reset();
        document_.reset();
        document_ = RdmlDocument::load(xml_file);
        document_file_ = xml_file;
    }
    // The parsed tree is released however the reading ends.
    const RdmlDocument document = std::move(*document_);
    document_.reset();
    document_file_.clear();
    return read_document(document, separator);
}

RdmlFileData TRDML12::read_document(const RdmlDocument& document, char separator) {
    // The list kept by count_reactions serves when it was taken from this document.
    std::optional<RdmlList> kept;
    if (reactions_ && reactions_document_ == document.serial()) kept = std::move(reactions_);
    reactions_.reset();
    RdmlFileData data;
    const RdmlElement root = document.root();
    const auto [experiment, run] = first_run(document);
    data.experimentid = experiment.attribute("id");
    data.runid = run.attribute("id");
    data.rundate = run.child_text("runDate");

    const RdmlElement dye = root.find_child("dye");
    if (!dye.exists()) throw RdmlError("The file has no dye element");
    data.dyeid = dye.attribute("id");

    const RdmlList targets = root.items("target");
    IdSet target_ids;
    for (size_t t = 0; t < targets.count(); ++t) {
        const RdmlElement target = targets.item(t);
        const std::string id = target.attribute("id");
        add_unique_id(target_ids, id, "Target");
        const auto where = [&id] { return "Target " + quoted(id); };
        data.targetids.push_back(id);
        data.targeteffs.push_back(required_float(target.find_child("amplificationEfficiency"),
                                                 "amplificationEfficiency", separator, where));
        data.targeteffses.push_back(required_float(target.find_child("amplificationEfficiencySE"),
                                                   "amplificationEfficiencySE", separator, where));
    }

    const RdmlList samples = root.items("sample");
    if (samples.count() == 0) throw RdmlError("The file has no sample element");
    size_t widest = 0;  // position of the sample with the most annotations
    std::vector<RdmlList> annotation_lists;
    for (size_t s = 0; s < samples.count(); ++s) {
        annotation_lists.push_back(samples.item(s).items("annotation"));
        if (annotation_lists[s].count() > annotation_lists[widest].count()) widest = s;
    }
    data.annotationcount = annotation_lists[widest].count();
    if (data.annotationcount == 0) throw RdmlError("No sample of the file has an annotation");
    IdSet sample_ids;
    for (size_t s = 0; s < samples.count(); ++s) {
        RdmlSample sample;
        sample.id = samples.item(s).attribute("id");
        add_unique_id(sample_ids, sample.id, "Sample");
        const RdmlList& annotations = annotation_lists[s];
        if (annotations.count() < data.annotationcount) {
            throw RdmlError("Sample " + quoted(sample.id) + " has " +
                            std::to_string(annotations.count()) + " annotation elements, sample " +
                            quoted(samples.item(widest).attribute("id")) + " has " +
                            std::to_string(data.annotationcount));
        }
        for (size_t a = 0; a < data.annotationcount; ++a) {
            const RdmlElement annotation = annotations.item(a);
            sample.annotations.push_back(
                {annotation.child_text("property"), annotation.child_text("value")});
        }
        data.samples.push_back(std::move(sample));
    }

    const RdmlList reactions = kept ? std::move(*kept) : run.items("react");
    const int n = static_cast<int>(reactions.count());
    setarraylengths(data, n);
    progress_max_ = n;
    set_progress(0);
    // How many reactions ahead the tree is fetched: the nodes twice that far, the texts
    // once, so that the nodes are in the cache when their texts are asked for.
    constexpr size_t ahead = 8;
    for (int i = 1; i <= n; ++i) {
        const auto position = static_cast<size_t>(i - 1);
        reactions.prefetch_nodes(position + 2 * ahead);
        reactions.prefetch_text(position + ahead);
        const RdmlElement react = reactions.item(position);
        const std::string id_text = react.attribute("id");
        int id = 0;
        try {
            id = text_to_int(id_text);
        } catch (const ConversionError&) {
            throw RdmlError("Reaction number " + std::to_string(i) + " of run " +
                            quoted(data.runid) + ": its id " + quoted(id_text) +
                            " is not an integer");
        }
        std::string sample = react.find_child("sample").attribute("id");
        const RdmlElement first_data = react.find_child("data");
        const auto where = [&] {
            return "Reaction " + std::to_string(id) + " (sample " + quoted(sample);
        };
        if (!first_data.exists()) throw RdmlError(where() + "): element data is missing");
        if (!defines(sample_ids, sample))
            throw RdmlError(where() + "): the file defines no sample " + quoted(sample));
        std::string target = first_data.find_child("tar").attribute("id");
        if (!defines(target_ids, target)) {
            throw RdmlError(where() + ", target " + quoted(target) +
                            "): the file defines no target " + quoted(target));
        }
        const auto owner = [&] { return where() + ", target " + quoted(target) + ")"; };
        const auto place = static_cast<size_t>(i);
        data.reactcq[place] = required_float(first_data.find_child("cq"), "cq", separator, owner);
        // quantFluor, which may stand once, is the last element of a data element: found
        // from the end, past none of the curve points.
        data.reactnq[place] = required_float(first_data.find_last_child("quantFluor"), "quantFluor",
                                             separator, owner);
        std::string& name = data.reactnames[place];
        name = std::to_string(id);
        name += ' ';
        append_without_spaces(name, sample);
        name += ' ';
        append_without_spaces(name, target);
        data.reactsamples[place] = std::move(sample);
        data.reacttargets[place] = std::move(target);
        set_progress(i);
    }
    return data;
}

void TRDML12::set_progress(int position) {
    progress_position_ = position;
    if (on_progress) on_progress();
}

}  // namespace velmora
