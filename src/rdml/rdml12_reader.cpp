#include "rdml/rdml12_reader.h"

#include <cctype>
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

// Every run of every experiment with its reactions, in document order. A file needs at
// least one run; a run may hold no reactions.
std::vector<RdmlRunReactions> all_runs(const RdmlDocument& document) {
    const RdmlList experiments = document.root().items("experiment");
    if (experiments.count() == 0) throw RdmlError("The file has no experiment element");
    std::vector<RdmlRunReactions> runs;
    for (size_t e = 0; e < experiments.count(); ++e) {
        const RdmlElement experiment = experiments.item(e);
        const RdmlList list = experiment.items("run");
        for (size_t r = 0; r < list.count(); ++r) {
            const RdmlElement run = list.item(r);
            runs.push_back({experiment, run, run.items("react")});
        }
    }
    if (runs.empty()) {
        if (experiments.count() == 1) {
            throw RdmlError("Experiment " + quoted(experiments.item(0).attribute("id")) +
                            " has no run element");
        }
        throw RdmlError("None of the " + std::to_string(experiments.count()) +
                        " experiments of the file has a run element");
    }
    return runs;
}

int total_reactions(const std::vector<RdmlRunReactions>& runs) {
    size_t total = 0;
    for (const RdmlRunReactions& run : runs) total += run.reactions.count();
    return static_cast<int>(total);
}

// True for a well name as RDML 1.0 gives reactions: letters, then digits ("A1", "AB12").
bool is_well_name(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    const size_t letters = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return letters > 0 && i > letters && i == text.size();
}

// The dye the file names first: its first dye element, or in RDML 1.0, which has none,
// the dye its first target names (as an attribute or, as some files write it, as text).
std::string first_dye(const RdmlElement& root) {
    const RdmlElement dye = root.find_child("dye");
    if (dye.exists()) return dye.attribute("id");
    const RdmlElement dye_id = root.find_child("target").find_child("dyeId");
    const std::string id = dye_id.attribute("id");
    return id.empty() ? trim(dye_id.text()) : id;
}

// A required float `element` named `name`; `where()` names the owner for the message.
// It is called only when the value fails, so that a file that reads cleanly builds no
// message texts.
template <typename Where>
double required_float(const RdmlElement& element, const char* name, char separator,
                      const Where& where) {
    // A missing element and an unreadable number get separate messages, but both leave as
    // RdmlError with the owner named, so callers need not handle ConversionError.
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

// An optional float `element`: absent_value when the element is missing, else as
// required_float.
template <typename Where>
double optional_float(const RdmlElement& element, const char* name, char separator,
                      const Where& where) {
    return element.exists() ? required_float(element, name, separator, where) : absent_value;
}

// The adp points of a data element as a curve; a malformed point fails the reading.
template <typename Where>
ReactionCurve read_curve(const RdmlElement& data, char separator, const Where& where) {
    ReactionCurve curve;
    const RdmlList points = data.items("adp");
    curve.cycles.reserve(points.count());
    curve.fluorescence.reserve(points.count());
    for (size_t p = 0; p < points.count(); ++p) {
        const RdmlElement point = points.item(p);
        curve.cycles.push_back(
            required_float(point.find_child("cyc"), "adp/cyc", separator, where));
        curve.fluorescence.push_back(
            required_float(point.find_child("fluor"), "adp/fluor", separator, where));
    }
    return curve;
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
    data.reactruns.assign(places, 0);
    data.reactcurves.assign(places, ReactionCurve());
    data.reactcalls.assign(places, RdmlCurveCalls());
}

int TRDML12::reaction_count(const RdmlDocument& document) {
    return total_reactions(all_runs(document));
}

int TRDML12::count_reactions(const RdmlDocument& document) {
    reactions_.reset();
    reactions_ = all_runs(document);
    reactions_document_ = document.serial();
    return total_reactions(*reactions_);
}

int TRDML12::readRDMLlengths(const std::string& xml_file) {
    // The list goes before the document it was taken from. Emptying both before loading also
    // avoids holding two trees at once, and a failed load leaves no document that readRDMLdata
    // could mistake for the wanted one.
    reactions_.reset();
    document_.reset();
    document_ = RdmlDocument::load(xml_file);
    document_file_ = xml_file;
    return readRDMLlengths(*document_);
}

int TRDML12::readRDMLlengths(const RdmlDocument& document) {
    // The range is set before the bar is moved to 0, since set_progress calls the window, which
    // may read both.
    progress_max_ = count_reactions(document);
    set_progress(0);
    return progress_max_;
}

RdmlFileData TRDML12::readRDMLdata(const std::string& xml_file, char separator) {
    // The kept tree serves only for the very same path text; otherwise the file is loaded here.
    if (!document_ || document_file_ != xml_file) {
        reactions_.reset();
        document_.reset();
        document_ = RdmlDocument::load(xml_file);
        document_file_ = xml_file;
    }
    // The parsed tree is released however the reading ends.
    const RdmlDocument document = std::move(*document_);
    // An optional still counts as filled after its value was moved out, so it has to be reset for
    // the next call to see that it must load again. A second read of the same file therefore
    // parses it anew.
    document_.reset();
    document_file_.clear();
    return read_document(document, separator);
}

RdmlFileData TRDML12::read_document(const RdmlDocument& document, char separator) {
    // The runs kept by count_reactions serve when they were taken from this document.
    std::optional<std::vector<RdmlRunReactions>> kept;
    if (reactions_ && reactions_document_ == document.serial()) kept = std::move(reactions_);
    reactions_.reset();
    RdmlFileData data;
    const RdmlElement root = document.root();
    data.version = root.attribute("version");
    const std::vector<RdmlRunReactions> runs = kept ? std::move(*kept) : all_runs(document);
    data.experimentid = runs[0].experiment.attribute("id");
    data.runid = runs[0].run.attribute("id");
    data.rundate = runs[0].run.child_text("runDate");
    for (const RdmlRunReactions& run : runs) {
        data.runs.push_back({run.experiment.attribute("id"), run.run.attribute("id"),
                             run.run.child_text("runDate")});
    }
    data.dyeid = first_dye(root);

    const RdmlList targets = root.items("target");
    IdSet target_ids;
    for (size_t t = 0; t < targets.count(); ++t) {
        const RdmlElement target = targets.item(t);
        const std::string id = target.attribute("id");
        add_unique_id(target_ids, id, "Target");
        const auto where = [&id] { return "Target " + quoted(id); };
        data.targetids.push_back(id);
        data.targeteffs.push_back(optional_float(target.find_child("amplificationEfficiency"),
                                                 "amplificationEfficiency", separator, where));
        data.targeteffses.push_back(optional_float(target.find_child("amplificationEfficiencySE"),
                                                   "amplificationEfficiencySE", separator, where));
        data.targettypes.push_back(trim(target.child_text("type")));
    }

    const RdmlList samples = root.items("sample");
    if (samples.count() == 0) throw RdmlError("The file has no sample element");
    size_t widest = 0;  // position of the sample with the most annotations
    std::vector<RdmlList> annotation_lists;
    bool any_type = false;
    for (size_t s = 0; s < samples.count(); ++s) {
        annotation_lists.push_back(samples.item(s).items("annotation"));
        if (annotation_lists[s].count() > annotation_lists[widest].count()) widest = s;
        any_type = any_type || samples.item(s).find_child("type").exists();
    }
    data.annotationcount = annotation_lists[widest].count();
    // Without any annotation the samples themselves are what the table tells apart.
    data.annotations_made = data.annotationcount == 0;
    if (data.annotations_made) data.annotationcount = any_type ? 2 : 1;
    IdSet sample_ids;
    for (size_t s = 0; s < samples.count(); ++s) {
        RdmlSample sample;
        sample.id = samples.item(s).attribute("id");
        add_unique_id(sample_ids, sample.id, "Sample");
        // A sample without a type is of the type "unkn", as the schemas say.
        const std::string type = trim(samples.item(s).child_text("type"));
        if (!type.empty()) sample.type = type;
        if (data.annotations_made) {
            sample.annotations.push_back({"sample", sample.id});
            if (any_type) sample.annotations.push_back({"sample type", sample.type});
            data.samples.push_back(std::move(sample));
            continue;
        }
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

    // Each reaction gives a row per data element; the rows are counted first.
    const int reaction_total = total_reactions(runs);
    int rows = 0;
    for (const RdmlRunReactions& run : runs) {
        for (size_t k = 0; k < run.reactions.count(); ++k) {
            rows += static_cast<int>(run.reactions.item(k).items("data").count());
        }
    }
    setarraylengths(data, rows);
    const size_t target_count = data.targetids.size();
    data.runtargeteffs.assign(runs.size(), std::vector<double>(target_count, absent_value));
    data.runtargetses.assign(runs.size(), std::vector<double>(target_count, absent_value));
    progress_max_ = reaction_total;
    set_progress(0);
    // How many reactions ahead the tree is fetched: the nodes twice that far, the texts
    // once, so that the nodes are in the cache when their texts are asked for.
    constexpr size_t ahead = 8;
    int row = 0;
    int read = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        const RdmlList& reactions = runs[r].reactions;
        const std::string& runid = data.runs[r].runid;
        for (size_t position = 0; position < reactions.count(); ++position) {
            reactions.prefetch_nodes(position + 2 * ahead);
            reactions.prefetch_text(position + ahead);
            const RdmlElement react = reactions.item(position);
            const std::string id_text = react.attribute("id");
            std::string id;
            try {
                id = std::to_string(text_to_int(id_text));
            } catch (const ConversionError&) {
                if (!is_well_name(id_text)) {
                    throw RdmlError("Reaction number " + std::to_string(position + 1) + " of run " +
                                    quoted(runid) + ": its id " + quoted(id_text) +
                                    " is neither an integer nor a well such as \"A1\"");
                }
                id = id_text;
            }
            const std::string sample = react.find_child("sample").attribute("id");
            const auto where = [&] { return "Reaction " + id + " (sample " + quoted(sample); };
            const RdmlList elements = react.items("data");
            if (elements.count() == 0) throw RdmlError(where() + "): element data is missing");
            if (!defines(sample_ids, sample))
                throw RdmlError(where() + "): the file defines no sample " + quoted(sample));
            for (size_t d = 0; d < elements.count(); ++d) {
                const RdmlElement element = elements.item(d);
                std::string target = element.find_child("tar").attribute("id");
                if (!defines(target_ids, target)) {
                    throw RdmlError(where() + ", target " + quoted(target) +
                                    "): the file defines no target " + quoted(target));
                }
                const auto owner = [&] { return where() + ", target " + quoted(target) + ")"; };
                const auto place = static_cast<size_t>(++row);
                data.reactruns[place] = static_cast<int>(r);
                data.reactcq[place] =
                    optional_float(element.find_child("cq"), "cq", separator, owner);
                // quantFluor, which may stand once, is the last element of a data element:
                // found from the end, past none of the curve points.
                data.reactnq[place] = optional_float(element.find_last_child("quantFluor"),
                                                     "quantFluor", separator, owner);
                if (read_curves) {
                    data.reactcurves[place] = read_curve(element, separator, owner);
                    data.reactcurves[place].id = id;
                }
                std::string& name = data.reactnames[place];
                name = id;
                name += ' ';
                append_without_spaces(name, sample);
                name += ' ';
                append_without_spaces(name, target);
                data.reactsamples[place] = sample;
                data.reacttargets[place] = std::move(target);
            }
            set_progress(++read);
        }
    }
    return data;
}

void TRDML12::set_progress(int position) {
    // Stored before the callback runs, so that a window asking for the position while repainting
    // gets the new one.
    progress_position_ = position;
    if (on_progress) on_progress();
}

}  // namespace velmora
