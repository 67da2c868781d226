#include "app/rdml_handlers.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/number_text.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"
#include "rdml/temp_xml_file.h"
#include "rdmlprep/cq_correction.h"

namespace velmora {
namespace {

constexpr const char* kWarningTitle = "Warning";
constexpr const char* kInformationTitle = "Information";
constexpr const char* kOpenTitle = "Open";

// Tells the view that the progress window is released, however the reading ends.
class ProgressWindow {
  public:
    ProgressWindow(const std::function<void(const TRDML12*)>& progress, TRDML12& reader)
        : progress_(progress) {
        if (progress_) {
            reader.on_progress = [this, &reader] { progress_(&reader); };
            progress_(&reader);
        }
    }
    ~ProgressWindow() {
        if (progress_) progress_(nullptr);
    }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

  private:
    const std::function<void(const TRDML12*)>& progress_;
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

RdmlHandlers::~RdmlHandlers() {
    form_.rdml_page.CalculateAfterRDMLInputButtonClick = nullptr;
}

void RdmlHandlers::ReadRDMLData1Click() {
    UserInterface& ui = form_.ui();
    if (form_.firstrdmlread) form_.runcounter = 0;

    const std::optional<std::string> file = ui.choose_open_file(kOpenTitle, kRdmlFileFilter);
    if (!file) return;
    if (form_.firstrdmlread) added_files_.clear();
    const std::string file_key = file_identity(*file);
    if (!added_files_.confirm(ui, file_key, std::filesystem::path(*file).filename().string())) {
        return;
    }
    std::optional<BusyCursor> busy(std::in_place, ui);
    ui.processmessages();

    const TempXmlFile xml;
    if (!ExtractXMLFromRdml(*file, xml.path(), ui, choose_xml)) {
        busy.reset();
        ui.message_box(MessageKind::warning, kWarningTitle, kUnzipFailedMessage);
        return;
    }
    std::string version;
    try {
        version = GetRDMLversion(xml.path());
        rdmlseparator = GetInputSeparator(xml.path());
    } catch (const RdmlError& error) {
        busy.reset();
        ui.message_box(MessageKind::information, kInformationTitle,
                       import_failure_text(error.what()));
        return;
    }
    // A refused version is shown under the busy cursor, which goes when the import ends.
    if (const std::optional<std::string> refusal = version_refusal(version)) {
        ui.message_box(MessageKind::warning, kWarningTitle, *refusal);
        return;
    }

    savedseparator = decimal_separator();
    std::optional<ScopedDecimalSeparator> separator(std::in_place, rdmlseparator);

    RdmlFileData data;
    {
        TRDML12 reader;
        const ProgressWindow window(progress, reader);
        try {
            reader.readRDMLlengths(xml.path());
            data = reader.readRDMLdata(xml.path(), rdmlseparator);
        } catch (const RdmlError& error) {
            // The failure is shown over the progress window; the window and the busy
            // cursor go when the import ends.
            ui.message_box(MessageKind::information, kInformationTitle,
                           import_failure_text(error.what()));
            return;
        }
    }

    RdmlPage& page = form_.rdml_page;
    if (!form_.firstrdmlread && !annotation_structure_matches(data, page.AnnotationsLB.lines)) {
        busy.reset();
        ui.message_box(MessageKind::warning, kWarningTitle, kAnnotationStructureMessage);
        return;
    }

    std::vector<std::string> annotations = page.AnnotationsLB.lines;
    try {
        // The table's numbers take the separator the rest of the program reads them with,
        // not the file's: a calculation right after the import must be able to read them.
        import_rdml_data(data, form_.firstrdmlread, form_.runcounter, savedseparator, form_.model,
                         annotations);
    } catch (const RdmlError& error) {
        busy.reset();
        ui.message_box(MessageKind::information, kInformationTitle,
                       import_failure_text(error.what()));
        return;
    }
    const bool adding = !form_.firstrdmlread;
    form_.changed(change_all);
    page.AnnotationsLB.set_lines(std::move(annotations));
    if (adding && form_.runcounter == 1) form_.definition.sessionchoice.text = "Run";

    if (!adding) page.ExperimentEdit.text.clear();
    if (page.ExperimentEdit.text.empty()) {
        page.ExperimentEdit.text = data.experimentid;
    } else {
        page.ExperimentEdit.text += ";  " + data.experimentid;
    }
    if (!page.DyeStrCB.choose_text(data.dyeid)) page.DyeStrCB.choose(0);

    // The unique-tissue determination of the import ends with the output checks.
    if (page.PrepareforRDMLOuput1Click) page.PrepareforRDMLOuput1Click();

    separator.reset();
    ui.processmessages();
    busy.reset();
    form_.pages.PageControl_data.set_visible(page_rdml, true);
    form_.updateinterface(2);
    if (adding) {
        DefinitionPage& definition = form_.definition;
        if (definition.sessionchoice.choose_text("Run")) {
            definition.sessionchoiceChange(definition.sessionchoice.item_index);
        }
        if (definition.valuechoice.choose_text("N0")) {
            definition.valuechoiceChange(definition.valuechoice.item_index);
        }
    }

    MainMenu& menu = form_.menu;
    menu.AddDataFromRDML1.visible = true;
    for (MenuItemState* item :
         {&menu.ReadRDMLData1, &menu.AdddatafromExcel1, &menu.ReaddatafromExcel1,
          &menu.PrepareforRDMLOuput1, &menu.SavetoRDML121, &menu.SavetoRDML111}) {
        item->visible = false;
    }
    page.CreateRDMLFileButton.visible = false;
    page.CalculateAfterRDMLInputButton.visible = false;
    page.DetermineUniqueTissuesButton.enabled = false;
    page.RemoveAnnotVarButton.enabled = false;
    page.ChangeTissueAnnotsButton.enabled = false;
    page.AnnotColsCB.enabled = false;
    page.MeanCalcListBoxesPanel.visible = false;
    page.CalcMeanSEButton.visible = false;

    form_.model.datafromrdml = true;
    form_.model.datafromexcel = false;
    form_.firstrdmlread = false;
    ++form_.runcounter;
    added_files_.add(file_key);
}

void RdmlHandlers::CalculateAfterRDMLInputButtonClick() {
    RdmlPage& page = form_.rdml_page;
    page.AmpliconColCB.choose_text(kAmpliconIdHeader);
    page.MeanEffColCB.choose_text("Mean PCR E");
    page.TQuantColCB.choose_text(kN0Header);
    // Entry k of a column box stands for column k + 2; the newest "r_N0" is the last one.
    page.TQCorrColCB.choose(form_.model.inputgrid.find_last_header(kCorrectedN0Header, 2) - 2);
    form_.changed(change_rdml | change_tables);
    calculate_cq_after_rdml_input(form_.model.inputgrid, form_.model.AmpliconsSG, form_.ui());
}

}  // namespace velmora
