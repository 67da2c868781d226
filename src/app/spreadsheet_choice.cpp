/*
 * Keeps which spreadsheet the link drives and carries that choice through the settings: load
 * applies the stored value by way of choose, and save writes the present one.
 */
#include "app/spreadsheet_choice.h"

#include "shell/settings_store.h"

namespace velmora {

void SpreadsheetChoice::choose(Kind kind) {
    if (kind == chosen_) return;
    // current() still means the old backend here; once chosen_ has changed, this would release the
    // new one instead.
    current().release();
    chosen_ = kind;
}

void SpreadsheetChoice::load(const SettingsStore& settings) {
    // Unavailable settings or any value other than calc_value select the built-in store.
    const bool calc = settings.available() && settings.value(setting_key) == calc_value;
    choose(calc ? Kind::calc : Kind::builtin);
}

void SpreadsheetChoice::save(SettingsStore& settings) const {
    if (!settings.available()) return;
    settings.set_value(setting_key, chosen_ == Kind::calc ? calc_value : builtin_value);
}

bool ask_keep_waiting(UserInterface& ui, std::chrono::seconds waited) {
    return ui.ask_yes_no(
        "LibreOffice Calc",
        "LibreOffice Calc has not answered for " + std::to_string(waited.count()) +
            " seconds.\n\nKeep waiting?\n\nYes waits on. No gives up the action: the tables "
            "stay as they were before it and the link to LibreOffice Calc is released.");
}

std::string SpreadsheetChoice::caption(Kind kind) {
    return kind == Kind::calc ? "running LibreOffice Calc" : "built-in workbooks";
}

std::string SpreadsheetChoice::status_text() const {
    return "Spreadsheet: " + caption(chosen_);
}

}  // namespace velmora
