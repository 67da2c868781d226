#pragma once

// The window's link to a running LibreOffice Calc. The office's UNO runtime is found only
// through the office's own library folder, which no main program of the package has in
// its search path: the link lives in the module velmora_office.so (as for velmora-cli),
// loaded when the user first turns to the office, and the window starts without UNO.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calclink/calc_backend.h"

namespace velmora {

// The folders searched for velmora_office.so, in order: the installed module folder beside
// the program's folder (../lib/velmora), the program's own folder, and the folder where
// this build makes the module.
std::vector<std::string> office_module_folders();

// A CalcBackend made by the office module on first use and then asked for everything.
// A module that cannot be found or loaded makes every call throw SpreadsheetError, whose
// message names the module and the folders searched.
class LoadedCalcBackend : public SpreadsheetBackend {
  public:
    explicit LoadedCalcBackend(OfficeAddress address = {}) : address_(std::move(address)) {}

    // As CalcBackend::set_patience; applies to the backend the module makes.
    void set_patience(std::chrono::milliseconds ask_after, CalcBackend::KeepWaiting keep_waiting,
                      std::function<void()> pump);
    const OfficeAddress& address() const { return address_; }
    // Looks for the office at `address` from the next attach on; the link is released and
    // made anew for it.
    void set_address(OfficeAddress address);
    // As CalcBackend::open_document.
    std::string open_document(const std::string& path);

    void attach() override { link().attach(); }
    void release() override;
    // The office's hint once the module is loaded; none before (starting the office does
    // not help a module that is missing).
    std::string start_hint() const override { return link_ ? link_->start_hint() : std::string(); }
    std::string application_name() const override { return "LibreOffice Calc"; }
    std::vector<std::string> workbook_names() override { return link().workbook_names(); }
    std::string active_workbook_name() override { return link().active_workbook_name(); }
    std::vector<std::string> sheet_names() override { return link().sheet_names(); }
    std::string active_sheet_name() override { return link().active_sheet_name(); }
    void add_workbook() override { link().add_workbook(); }
    std::string add_sheet(const std::string& name) override { return link().add_sheet(name); }
    void activate_workbook(const std::string& name) override { link().activate_workbook(name); }
    void activate_sheet(const std::string& name) override { link().activate_sheet(name); }
    void delete_active_sheet() override { link().delete_active_sheet(); }
    void set_number_format(const CellRange& range, const std::string& format) override {
        link().set_number_format(range, format);
    }
    void set_values(const CellRange& range, const Block& block) override {
        link().set_values(range, block);
    }
    Block values(const CellRange& range) override { return link().values(range); }
    std::optional<CellRange> used_range() override { return link().used_range(); }

  private:
    // The module's backend, made on first use.
    SpreadsheetBackend& link();

    OfficeAddress address_;
    std::chrono::milliseconds ask_after_{0};
    CalcBackend::KeepWaiting keep_waiting_;
    std::function<void()> pump_;
    std::unique_ptr<SpreadsheetBackend> link_;
};

}  // namespace velmora
