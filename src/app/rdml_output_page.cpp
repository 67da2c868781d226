/*
 * Carries corrected data from the tables to an RDML file: efficiencies per amplicon, tissue
 * annotation, output checks, then the writer. The handlers share the page state and the correction
 * model through form_, and report what the view must redraw with form_.changed. Calculations and
 * choices that affect the output end in the checks, and passing them reveals the save commands.
 * Saving runs the checks again before it asks for a file.
 */
#include "app/rdml_output_page.h"

#include <array>
#include <filesystem>
#include <optional>

#include "app/rdml_handlers.h"
#include "engine/text_util.h"
#include "rdml/rdml11_writer.h"
#include "rdml/rdml12_writer.h"
#include "rdmlprep/amplicon_efficiency.h"
#include "rdmlprep/rdml_output_checks.h"
#include "rdmlprep/tissue_annotation.h"

namespace velmora {
namespace {

constexpr const char* kWarningTitle = "Warning";
constexpr const char* kInformationTitle = "Information";
constexpr const char* kSaveTitle = "Save As";

// The five column boxes in the order of their roles.
std::array<ComboState*, kEffRoleCount> role_boxes(RdmlPage& page) {
    // The position in this array is the role index that CalcMeanSEButtonClick also uses for its
    // texts, so both must keep one order. The pointers lead to the page's own boxes, so a choice
    // made through them changes the page.
    return {&page.AmpliconColCB, &page.MeanEffColCB, &page.IndivEffColCB, &page.TQuantColCB,
            &page.TQCorrColCB};
}

// Tells the view that the progress window is released, however the save ends.
class SaveProgress {
  public:
    // Keeps a reference to the function and the bare caption pointer, so both must outlive this
    // object. Position 0 of 0 shows the window before anything is written.
    SaveProgress(const std::function<void(const char*, int, int)>& progress, const char* caption)
        : progress_(progress), caption_(caption) {
        if (progress_) progress_(caption_, 0, 0);
    }
    ~SaveProgress() {
        // A null caption means release. As this is the destructor, a cancelled save dialog
        // releases the window too.
        if (progress_) progress_(nullptr, 0, 0);
    }
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;

    // The returned function holds this object's address and must not be called after its end;
    // save() keeps the object alive until the writer has returned. Without a progress function the
    // hook is empty.
    std::function<void(int, int)> hook() const {
        if (!progress_) return {};
        return [this](int position, int count) { progress_(caption_, position, count); };
    }

  private:
    const std::function<void(const char*, int, int)>& progress_;
    const char* caption_;
};

// Runs the output checks through the page's hook, which this presenter sets and a test
// may replace.
void run_checks(RdmlPage& page) {
    // The hook is empty once RdmlOutputHandlers is destroyed, and then no checks run.
    if (page.PrepareforRDMLOutput1Click) page.PrepareforRDMLOutput1Click();
}

}  // namespace

RdmlOutputHandlers::RdmlOutputHandlers(Tmainform& form) : form_(form) {
    form_.rdml_page.PrepareforRDMLOutput1Click = [this] { PrepareforRDMLOutput1Click(); };
}

RdmlOutputHandlers::~RdmlOutputHandlers() {
    // The hook captured this object, so it must not stay on the page, which is held by the form
    // and not by the handlers.
    form_.rdml_page.PrepareforRDMLOutput1Click = nullptr;
}

void RdmlOutputHandlers::CalcMeanSEButtonClick() {
    RdmlPage& page = form_.rdml_page;
    CorrectionModel& model = form_.model;
    const auto boxes = role_boxes(page);
    EffColumnTexts texts;
    for (size_t role = 0; role < boxes.size(); ++role) texts[role] = boxes[role]->text();
    // Gets the names chosen in the boxes and offers names for the roles. The loop below copies a
    // name only into a box that is still empty, so a column the user chose stays in its box.
    detect_eff_columns(model.data_table, texts);
    for (size_t role = 0; role < boxes.size(); ++role) {
        if (boxes[role]->text().empty() && !texts[role].empty())
            boxes[role]->choose_text(texts[role]);
    }
    // Marked before the calculation so that newly filled boxes are redrawn even when it fails and
    // the method returns early.
    form_.changed(change_rdml);
    UserInterface& ui = form_.ui();
    const AmpliconEffOutcome outcome =
        calculate_amplicon_efficiencies(model.data_table, model.amplicon_table, texts,
                                        model.derived_tag(), [&ui] { ui.processmessages(); });
    if (outcome.status != EffStatus::done) {
        ui.message_box(MessageKind::warning, kWarningTitle, outcome.message);
        return;
    }
    // Ties the derived values to the correction they were calculated from. Set only after success,
    // so a failed calculation leaves the earlier mark.
    model.derived_correction = model.correction_count();
    form_.changed(change_tables);
    if (!outcome.warning.empty())
        ui.message_box(MessageKind::warning, kWarningTitle, outcome.warning);
    run_checks(form_.rdml_page);
}

void RdmlOutputHandlers::AnnotColsCBChange(int index) {
    RdmlPage& page = form_.rdml_page;
    ComboState& box = page.AnnotColsCB;
    box.choose(index);
    form_.changed(change_rdml);
    if (box.item_index() < 0) return;
    std::vector<std::string> lines = page.AnnotationsLB.lines();
    // Entry k of the box stands for table column k + 2: entry 0 is column 2, entry 3 is column 5.
    const int column = box.item_index() + 2;
    const DataTable& table = form_.model.data_table;
    const bool asks = annotation_needs_question(table, column);
    // The question is put only when the column needs it; otherwise the name is added at once.
    // After a refusal the box goes back to the last name in the list, or to its first entry when
    // the list is empty.
    if (!asks ||
        form_.ui().ask_yes_no(kWarningTitle, points_question(std::string(table.header(column))))) {
        lines.push_back(box.text());
        page.AnnotationsLB.update_lines(lines);
    } else if (lines.empty()) {
        box.choose(0);
    } else {
        box.choose_text(lines.back());
    }
    page.AnnotationLabel.caption = annotation_label(page.AnnotationsLB.lines().size());
}

void RdmlOutputHandlers::RemoveAnnotVarButtonClick() {
    RdmlPage& page = form_.rdml_page;
    AnnotationList list;
    list.assign(page.AnnotationsLB.lines());
    // The selected indices count positions in the list box as it stands, so they are read before
    // set_lines replaces its lines.
    list.remove(page.AnnotationsLB.selected_indices());
    page.AnnotationsLB.set_lines(list.names());
    page.AnnotationLabel.caption = list.label();
    ComboState& box = page.AnnotColsCB;
    if (list.names().empty()) {
        box.choose(0);
    } else {
        box.choose_text(list.names().back());
    }
    form_.changed(change_rdml);
}

void RdmlOutputHandlers::DetermineUniqueTissuesButtonClick() {
    AnnotationList list;
    list.assign(form_.rdml_page.AnnotationsLB.lines());
    UserInterface& ui = form_.ui();
    determine_tissues(form_.model.data_table, form_.model.tissue_table, list,
                      [&ui] { ui.processmessages(); });
    // The checks read the tissue table, so they run only after the determination has finished.
    form_.changed(change_tables);
    run_checks(form_.rdml_page);
}

void RdmlOutputHandlers::ChangeTissueAnnotsButtonClick() {
    RdmlPage& page = form_.rdml_page;
    page.AnnotColsCB.enabled = true;
    page.RemoveAnnotVarButton.enabled = true;
    page.DetermineUniqueTissuesButton.enabled = true;
    if (remove_tissue_column(form_.model.data_table)) form_.changed(change_tables);
    form_.changed(change_rdml);
}

void RdmlOutputHandlers::CheckRDMLPreparationButtonClick() {
    // Calls the method rather than the page's hook because its result is needed. On failure it has
    // already shown the reason.
    if (!PrepareforRDMLOutput1Click()) return;
    form_.status = kRdmlChecksPassed;
    form_.changed(change_menu);
    form_.ui().message_box(MessageKind::information, kInformationTitle, kRdmlChecksPassed);
}

bool RdmlOutputHandlers::PrepareforRDMLOutput1Click() {
    RdmlPage& page = form_.rdml_page;
    const CorrectionModel& model = form_.model;
    const RdmlCheckOutcome outcome =
        check_rdml_output({model.data_table, model.amplicon_table, model.tissue_table,
                           page.DyeStrCB.text(), page.RDMLversion, page.ExperimentEdit.text});
    form_.changed(change_rdml | change_menu | change_pages);
    if (outcome.ready()) {
        // Passing swaps the check button for the save commands. A later failure leaves them
        // visible, and save() checks again before it writes.
        page.CheckRDMLPreparationButton.visible = false;
        form_.menu.SavetoRDML111.visible = true;
        form_.menu.SavetoRDML121.visible = true;
        page.CreateRDMLFileButton.visible = true;
        return true;
    }
    form_.ui().message_box(MessageKind::warning, kWarningTitle, outcome.message);
    // Leads the user to the page where the failed check can be settled. Inner pages are selected
    // first and the RDML page itself last; with no page named, the message is all that happens.
    switch (outcome.page) {
        case RdmlOutputPage::none:
            return false;
        case RdmlOutputPage::efficiency:
            page.RDMLPageControl.activate(rdml_page_efficiency);
            break;
        case RdmlOutputPage::tissue_annotation:
            page.RDMLPageControl.activate(rdml_page_tissues);
            page.TissuePageControl.activate(tissue_page_columns);
            break;
        case RdmlOutputPage::rdml_export:
            page.RDMLPageControl.activate(rdml_page_export);
            break;
    }
    form_.pages.PageControl_data.activate(page_rdml);
    return false;
}

void RdmlOutputHandlers::DyeStrCBChange(int index) {
    form_.rdml_page.DyeStrCB.choose(index);
    run_checks(form_.rdml_page);
}

void RdmlOutputHandlers::RDMLversionRGClick(int index) {
    RdmlPage& page = form_.rdml_page;
    // An index outside the items becomes -1: with two items, 0 and 1 are kept and 2 gives -1.
    page.RDMLversion =
        index >= 0 && index < static_cast<int>(page.RDMLversionRG.items.size()) ? index : -1;
    run_checks(form_.rdml_page);
}

void RdmlOutputHandlers::CreateRDMLFileButtonClick() {
    // A version that equals neither constant writes nothing.
    const int version = form_.rdml_page.RDMLversion;
    if (version == kRdmlVersion11) SavetoRDML111Click();
    if (version == kRdmlVersion12) SavetoRDML121Click();
}

void RdmlOutputHandlers::SavetoRDML121Click() {
    save(true);
}

void RdmlOutputHandlers::SavetoRDML111Click() {
    save(false);
}

std::string RdmlOutputHandlers::suggested_file() const {
    namespace fs = std::filesystem;
    // Data from RDML offer the folder of the last file read with the bare name ".rdml":
    // "/data/plate1.rdml" gives "/data/.rdml". Data from a workbook keep its name:
    // "/data/plate1.xlsx" gives "/data/plate1.rdml". Otherwise the suggestion is empty.
    if (form_.datafromrdml && !form_.rdml_page.last_rdml_file.empty()) {
        return (fs::path(form_.rdml_page.last_rdml_file).parent_path() / ".rdml").string();
    }
    if (form_.datafromexcel && active_workbook_file) {
        const std::string workbook = active_workbook_file();
        if (!workbook.empty()) return fs::path(workbook).replace_extension(".rdml").string();
    }
    return {};
}

void RdmlOutputHandlers::save(bool version12) {
    UserInterface& ui = form_.ui();
    RdmlPage& page = form_.rdml_page;
    CorrectionModel& model = form_.model;
    // The experiment name or the chemistry may have changed since the checks passed: an
    // empty name would write an experiment without an id, which RDML does not allow.
    const RdmlCheckOutcome check =
        check_rdml_output({model.data_table, model.amplicon_table, model.tissue_table,
                           page.DyeStrCB.text(), page.RDMLversion, page.ExperimentEdit.text});
    if (!check.ready()) {
        // Runs the checks once more for their effect on the screen: the message and the page that
        // belongs to the failure.
        PrepareforRDMLOutput1Click();
        return;
    }
    if (!form_.confirm_results_output()) return;
    // Declared before the dialog and the busy cursor, so it is destroyed after the cursor and is
    // released on each return below.
    const SaveProgress window(progress, version12 ? kRdml12SaveCaption : kRdml11SaveCaption);
    const std::optional<std::string> file =
        ui.choose_save_file(kSaveTitle, kRdmlFileFilter, suggested_file());
    if (!file) return;
    const BusyCursor busy(ui);
    // The numbers are written with a point, whatever separator the program uses. The input carries
    // the window's hook, so it must not be used after the window ends.
    RdmlOutputInput input{page.DyeStrCB.text(),
                          trim(page.ExperimentEdit.text),
                          model.data_table,
                          model.amplicon_table,
                          model.tissue_table,
                          page.AmpliconColCB.text(),
                          current_rdml_timestamp(),
                          '.',
                          window.hook(),
                          &model.rdml_details};
    // The save dialog asked before an existing file is chosen, so a file that is no
    // archive may be replaced.
    if (version12) {
        save_rdml12(std::move(input), *file, true);
        form_.report_written(*file, *file, true);
    } else {
        // Returns how many samples were renamed. The tables are marked changed in either case, but
        // the user is told only when the count is above zero, after the file has been reported as
        // written.
        const int renamed = save_rdml11(std::move(input), model.tissue_table, *file, true);
        form_.changed(change_tables);
        form_.report_written(*file, *file, true);
        if (renamed > 0)
            ui.message_box(MessageKind::information, kRdml11SaveCaption,
                           renamed_samples_message(renamed));
    }
}

}  // namespace velmora
