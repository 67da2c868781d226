#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "messages/user_interface.h"
#include "spreadsheet/excelcom.h"

namespace velmora {

class SettingsStore;

// How long the window lets a call of the office go unanswered before it asks the user
// whether to keep waiting, and again after each further such time.
inline constexpr std::chrono::seconds office_question_interval{5};

// Asks whether to keep waiting for the office, which has not answered for `waited`; true
// (Yes) keeps waiting, false (No) gives the action up.
bool ask_keep_waiting(UserInterface& ui, std::chrono::seconds waited);

// The spreadsheet that the window's link drives, chosen by the user among the built-in
// workbook store and a running LibreOffice Calc. It forwards every operation to the
// chosen backend, so the handlers and dialogs keep one link whatever the choice.
class SpreadsheetChoice : public SpreadsheetBackend {
  public:
    enum class Kind { builtin, calc };

    // The settings key of the choice, and its two values.
    static constexpr const char* setting_key = "spreadsheet";
    static constexpr const char* builtin_value = "builtin";
    static constexpr const char* calc_value = "calc";

    SpreadsheetChoice(SpreadsheetBackend& builtin, SpreadsheetBackend& calc)
        : builtin_(builtin), calc_(calc) {}

    Kind chosen() const { return chosen_; }
    // Switches the backend; the one left is released first.
    void choose(Kind kind);
    // The choice kept in the settings; the built-in store when none is kept.
    void load(const SettingsStore& settings);
    void save(SettingsStore& settings) const;
    // The menu's caption of a choice: "built-in workbooks", "running LibreOffice Calc".
    static std::string caption(Kind kind);
    // "Spreadsheet: " and the chosen caption, as the status bar shows it.
    std::string status_text() const;

    void attach() override { current().attach(); }
    bool reads_off_thread() const override { return current().reads_off_thread(); }
    void release() override { current().release(); }
    std::string start_hint() const override { return current().start_hint(); }
    std::string application_name() const override { return current().application_name(); }
    std::vector<std::string> workbook_names() override { return current().workbook_names(); }
    std::string active_workbook_name() override { return current().active_workbook_name(); }
    std::vector<std::string> sheet_names() override { return current().sheet_names(); }
    std::string active_sheet_name() override { return current().active_sheet_name(); }
    void add_workbook() override { current().add_workbook(); }
    std::string add_sheet(const std::string& name) override { return current().add_sheet(name); }
    void activate_workbook(const std::string& name) override { current().activate_workbook(name); }
    void activate_sheet(const std::string& name) override { current().activate_sheet(name); }
    void delete_active_sheet() override { current().delete_active_sheet(); }
    void set_number_format(const CellRange& range, const std::string& format) override {
        current().set_number_format(range, format);
    }
    void set_values(const CellRange& range, const Block& block) override {
        current().set_values(range, block);
    }
    Block values(const CellRange& range) override { return current().values(range); }
    std::optional<CellRange> used_range() override { return current().used_range(); }

  private:
    SpreadsheetBackend& current() const { return chosen_ == Kind::calc ? calc_ : builtin_; }

    SpreadsheetBackend& builtin_;
    SpreadsheetBackend& calc_;
    Kind chosen_ = Kind::builtin;
};

}  // namespace velmora
