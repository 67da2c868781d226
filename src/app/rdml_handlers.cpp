#include "app/rdml_handlers.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/interface_events.h"
#include "engine/number_text.h"
#include "messages/calculation_messages.h"
#include "messages/rdml_import_messages.h"
#include "rdml/rdml_file_import.h"
#include "rdmlprep/cq_correction.h"
#include "rdmlprep/tissue_annotation.h"
#include "shell/settings_store.h"

namespace velmora {
namespace {

constexpr const char* kOpenTitle = "Open";

// The settings values of the curve choices, in the order of CurveChoice.
constexpr const char* kCurveValues[] = {"auto", "always", "never"};

// Tells the view that the progress window is released, once and however the import
// ends, if it was shown.
class ProgressWindow {
  public:
    explicit ProgressWindow(const std::function<void(const TRDML12*)>& progress)
        : progress_(progress) {}
    ~ProgressWindow() { release(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // The hook the import calls while it reads.
    std::function<void(const TRDML12*)> hook() {
        if (!progress_) return {};
        return [this](const TRDML12* reader) {
            open_ = true;
            progress_(reader);
        };
    }
    void release() {
        if (open_) progress_(nullptr);
        open_ = false;
    }

  private:
    const std::function<void(const TRDML12*)>& progress_;
    bool open_ = false;
};

// The same file under every path that names it.
std::string file_identity(const std::string& file) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    return error ? file : canonical.string();
}

}  // namespace

RdmlHandlers::RdmlHandlers(Tmainform& form) : form_(form) {
    form_.rdml_page.CalculateAfterRDMLInputButtonClick = [this] {
        CalculateAfterRDMLInputButtonClick();
    };
}

std::vector<std::string> RdmlHandlers::curve_choice_captions() {
    return {"when values are missing", "always", "never"};
}

void RdmlHandlers::load_curves(const SettingsStore& settings) {
    curves_ = CurveChoice::when_missing;
    if (!settings.available()) return;
    const std::string kept = settings.value(curves_setting_key);
    for (int k = 0; k < 3; ++k) {
        if (kept == kCurveValues[k]) curves_ = static_cast<CurveChoice>(k);
    }
}

void RdmlHandlers::choose_curves(CurveChoice choice, SettingsStore& settings) {
    curves_ = choice;
    if (settings.available()) {
        settings.set_value(curves_setting_key, kCurveValues[static_cast<int>(choice)]);
    }
}

RdmlHandlers::~RdmlHandlers() {
    form_.rdml_page.CalculateAfterRDMLInputButtonClick = nullptr;
}

void RdmlHandlers::ReadRDMLData1Click() {
    read_files(form_.ui().choose_open_files(kOpenTitle, kRdmlFileFilter));
}

void RdmlHandlers::read_files(const std::vector<std::string>& files) {
    if (files.empty()) return;
    // Workbook data in the table hide both RDML items: a dropped file must not replace or
    // join them either.
    const MainMenu& menu = form_.menu;
    if (!menu.ReadRDMLData1.visible && !menu.AddDataFromRDML1.visible) {
        form_.ui().message_box(MessageKind::warning, "Warning", kRdmlAfterWorkbookData);
        return;
    }
    std::vector<std::string> read;
    for (const std::string& file : files) {
        if (std::optional<std::string> said = read_one(file)) read.push_back(std::move(*said));
    }
    if (!read.empty()) form_.report_read(read);
}

void RdmlHandlers::read_file(const std::string& path) {
    if (std::optional<std::string> said = read_one(path)) form_.report_read({*said});
}

std::optional<std::string> RdmlHandlers::read_one(const std::string& path) {
    UserInterface& ui = form_.ui();
    if (form_.firstrdmlread) form_.runcounter = 0;
    if (form_.firstrdmlread) added_files_.clear();
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string file_key = file_identity(path);
    if (!added_files_.confirm(ui, file_key, name)) return std::nullopt;
    BusyCursor busy(ui);
    ui.processmessages();

    RdmlPage& page = form_.rdml_page;
    std::vector<std::string> annotations = page.AnnotationsLB.lines();
    savedseparator = decimal_separator();
    RdmlImportOutcome outcome;
    {
        ProgressWindow window(progress);
        // The table's numbers take the separator the rest of the program reads them with,
        // not the file's: a calculation right after the import must be able to read them.
        RdmlImportHooks hooks{choose_xml_with_form(choose_xml), window.hook(), curves_, {}, true};
        hooks.efficiency = [this] {
            const std::optional<double> given = ask_efficiency ? ask_efficiency() : std::nullopt;
            return given.value_or(2.0);
        };
        outcome = import_rdml_file(path, form_.firstrdmlread, form_.runcounter, savedseparator,
                                   form_.model, annotations, hooks);
        rdmlseparator = outcome.separator;
        if (!outcome.ok()) {
            for (const RdmlImportMessage& message : rdml_import_messages(outcome)) {
                if (!message.over_progress) window.release();
                if (!message.under_busy) busy.reset();
                ui.message_box(message.kind, message.title, message.text);
            }
            return std::nullopt;
        }
    }
    std::optional<ScopedDecimalSeparator> separator(std::in_place, rdmlseparator);

    const bool adding = !form_.firstrdmlread;
    if (!adding) {
        form_.input_files.clear();
        form_.curve_record = {};
    }
    form_.input_files.push_back(path);
    form_.curve_record.add(outcome);
    form_.changed(change_all);
    page.last_rdml_file = path;
    page.AnnotationsLB.set_lines(std::move(annotations));
    page.AnnotationLabel.caption = annotation_label(page.AnnotationsLB.lines().size());

    // Files of one experiment give its name once.
    if (!adding) page.ExperimentEdit.text.clear();
    page.ExperimentEdit.text =
        add_experiment_names(page.ExperimentEdit.text, outcome.experimentids);
    if (!page.DyeStrCB.choose_text(outcome.dyeid)) page.DyeStrCB.choose(0);

    // The import's own tissue determination runs no output checks: before a correction
    // they could only warn that the correction is missing, once per file read, and any
    // output they offered would be hidden again below. The correction offers the output.

    separator.reset();
    ui.processmessages();
    busy.reset();
    form_.updateinterface(InterfaceState::data_read);
    if (adding || outcome.runs > 1) {
        DefinitionPage& definition = form_.definition;
        if (definition.sessionchoice.choose_text("Run")) {
            definition.sessionchoiceChange(definition.sessionchoice.item_index());
        }
        if (definition.valuechoice.choose_text("N0")) {
            definition.valuechoiceChange(definition.valuechoice.item_index());
        }
    }

    apply_event(form_, InterfaceEvent::read_from_rdml);

    form_.datafromrdml = true;
    form_.datafromexcel = false;
    form_.firstrdmlread = false;
    const int first_run = form_.runcounter + 1;
    form_.runcounter += outcome.runs;
    added_files_.add(file_key, first_run);
    if (form_.recent_files) form_.recent_files->add(path);
    if (!adding) form_.blocks_read.clear();
    AnalysisBlock read;
    read.kind = AnalysisBlock::Kind::rdml;
    read.file = path;
    read.first_run = first_run;
    read.runs = outcome.runs;
    form_.blocks_read.push_back(std::move(read));
    const std::string summary = rdml_import_summary(outcome);
    if (!summary.empty()) ui.message_box(MessageKind::information, "Information", summary);
    return read_as_text(name, first_run, outcome.runs);
}

void RdmlHandlers::CalculateAfterRDMLInputButtonClick() {
    RdmlPage& page = form_.rdml_page;
    page.AmpliconColCB.choose_text(kAmpliconIdHeader);
    page.MeanEffColCB.choose_text("Mean PCR E");
    page.TQuantColCB.choose_text(kN0Header);
    // Entry k of a column box stands for column k + 2; the newest "r_N0" is the last one.
    page.TQCorrColCB.choose(form_.model.data_table.find_last_header(kCorrectedN0Header, 2) - 2);
    form_.changed(change_rdml | change_tables);
    UserInterface& ui = form_.ui();
    CorrectionModel& model = form_.model;
    const CqCorrOutcome outcome =
        calculate_cq_after_rdml_input(model.data_table, model.amplicon_table, model.derived_tag(),
                                      [&ui] { ui.processmessages(); });
    if (outcome.appended) model.derived_correction = model.correction_count();
    show_cq_correction_outcome(ui, outcome);
}

}  // namespace velmora
