#pragma once

#include <functional>
#include <string>

#include "app/control_state.h"
#include "app/spreadsheet_choice.h"
#include "messages/user_interface.h"
#include "shell/new_version.h"

namespace velmora {

class SettingsStore;

// The paper of PDF reports: the locale's (Letter where it measures in US units, else
// A4), or one chosen.
enum class PaperChoice { locale, a4, letter };

// Keys of the settings that the dialog "Settings" keeps (the spreadsheet's is
// SpreadsheetChoice::setting_key), and what the window reads from them.
inline constexpr const char* kOfficeKey = "office";
inline constexpr const char* kThreadsKey = "threads";
inline constexpr const char* kMissingCodeKey = "missing code";
inline constexpr const char* kPaperKey = "paper";
// The missing-value code of a new data table when none is set.
inline constexpr const char* kDefaultMissingCode = "-999";

// The threads of the calculation that the settings name; 0 (one per processor, or
// VELMORA_THREADS) when they name none or no valid number.
int threads_setting(const SettingsStore& settings);
// The missing-value code of new data tables: the setting when it holds a number, else
// kDefaultMissingCode.
std::string missing_code_setting(const SettingsStore& settings);
PaperChoice paper_setting(const SettingsStore& settings);

// The dialog "Settings" (Edit > Settings...) over the settings store: the spreadsheet the
// window drives, the office's pipe or port, the threads of the calculation, the default
// missing-value code, the update check at start and the paper of PDF reports. The
// controls start from the store; OK checks every value and writes them only when all are
// valid, so a refused value changes nothing.
class TSettingsForm {
  public:
    // The problem with an office address text ("" for the default pipe is valid), or an
    // empty text when the office can listen there; the window checks by the office
    // link's own rule.
    using OfficeCheck = std::function<std::string(const std::string& text)>;

    TSettingsForm(const SettingsStore& settings, OfficeCheck office_check);

    const std::string caption = "Settings";
    // "Spreadsheet:", its entries in the order of SpreadsheetChoice::Kind.
    ComboState spreadsheet;
    // The office's pipe name or port; empty: the pipe "velmora".
    TextBoxState office;
    // The threads of the calculation, 1 to 64; empty: one per processor (at most 8).
    TextBoxState threads;
    // The missing-value code that a new data table starts with.
    TextBoxState missing_code;
    // "Compare the version at start": the window "Updated version was detected".
    bool update_check = true;
    // "Paper of PDF reports:": "as the locale", "A4", "Letter".
    ComboState paper;

    // The first value that cannot be kept, as a message that names its box; empty when
    // every value is valid.
    std::string problem() const;
    // OK: shows the problem and returns false (the dialog stays open), else writes every
    // value into `settings` and returns true. False too when the store cannot be written.
    bool OKButtonClick(SettingsStore& settings, UserInterface& ui) const;

    SpreadsheetChoice::Kind chosen_spreadsheet() const;

  private:
    OfficeCheck office_check_;
};

}  // namespace velmora
