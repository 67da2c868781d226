#pragma once

// Which controls of the main window are shown or enabled after which event. The handlers
// report the event; the rule lives here alone.

namespace velmora {

class Tmainform;

// Events after which the window offers other controls.
enum class InterfaceEvent {
    // The window was created: reading is offered, adding and every output are hidden.
    created,
    // A block was read from a workbook: adding from workbooks, the RDML preparation and the
    // efficiency and tissue controls are offered; the RDML reads go.
    read_from_workbook,
    // An RDML file was read: adding RDML files and the RDML page are offered; the workbook
    // reads, the outputs of an earlier correction and the column controls go.
    read_from_rdml,
    // A correction was done: the factor, history and RDML pages, and the outputs that fit
    // where the data came from (CorrectionModel::datafromrdml / datafromexcel).
    calculated,
};

// Shows, hides, enables and disables the controls of `form` as `event` asks, and notes
// the areas it changed.
void apply_event(Tmainform& form, InterfaceEvent event);

}  // namespace velmora
