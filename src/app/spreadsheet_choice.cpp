#include "app/spreadsheet_choice.h"

#include "shell/settings_store.h"

namespace velmora {

void SpreadsheetChoice::choose(Kind kind) {
    if (kind == chosen_) return;
    current().release();
    chosen_ = kind;
}

void SpreadsheetChoice::load(const SettingsStore& settings) {
    const bool calc = settings.available() && settings.value(setting_key) == calc_value;
    choose(calc ? Kind::calc : Kind::builtin);
}

void SpreadsheetChoice::save(SettingsStore& settings) const {
    if (!settings.available()) return;
    settings.set_value(setting_key, chosen_ == Kind::calc ? calc_value : builtin_value);
}

std::string SpreadsheetChoice::caption(Kind kind) {
    return kind == Kind::calc ? "running LibreOffice Calc" : "built-in workbooks";
}

std::string SpreadsheetChoice::status_text() const {
    return "Spreadsheet: " + caption(chosen_);
}

}  // namespace velmora
