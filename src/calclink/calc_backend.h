#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/excelcom.h"

namespace velmora {

// Where a running office listens for the link: a named local pipe (the default, "velmora")
// or a TCP port on 127.0.0.1. No other host is ever contacted.
struct OfficeAddress {
    std::string pipe = "velmora";  // used when port is 0
    int port = 0;

    // A setting's text as an address: digits only give a port, any other text a pipe
    // name of letters, digits, '.', '_' and '-' (at most 64 characters). Throws
    // SpreadsheetError for anything else.
    static OfficeAddress parse(std::string_view text);
    // The setting's text: the pipe name or the port's digits.
    std::string text() const;
    // The connection part of the office's --accept option, "pipe,name=velmora".
    std::string connection() const;
    // The command line that starts the office listening here.
    std::string start_command() const;

    bool operator==(const OfficeAddress&) const = default;
};

// A running LibreOffice Calc as the spreadsheet application: the spreadsheet documents
// open in the office, in the order of their windows, over the office's UNO API.
//
// Each attach opens a connection of its own and release closes it; nothing of the office
// (documents, windows) is closed or saved by the link, and nothing is kept between two
// attachments, so a document that the user changed in between is read afresh. A call
// that the office does not answer within the call limit is given up: the connection is
// dropped and the operation fails; with patience set, the user decides instead when to
// give up. Every failure throws SpreadsheetError, and a failure that loses the office also
// releases the link.
class CalcBackend : public SpreadsheetBackend {
  public:
    // The largest number of cells that one write call hands to the office; larger
    // blocks go in chunks of whole rows.
    static constexpr long long write_chunk_cells = 1'000'000;

    // Asked while a call of the office has not been answered, with the time waited so
    // far: true keeps waiting, false gives the call up.
    using KeepWaiting = std::function<bool(std::chrono::seconds waited)>;

    explicit CalcBackend(OfficeAddress address = {},
                         std::chrono::milliseconds call_limit = std::chrono::seconds(60));
    ~CalcBackend() override;
    CalcBackend(const CalcBackend&) = delete;
    CalcBackend& operator=(const CalcBackend&) = delete;

    void attach() override;
    void release() override;
    std::string start_hint() const override;
    bool attached() const { return session_ != nullptr; }
    // From now on a call that the office has not answered after `ask_after` asks
    // `keep_waiting`, and asks again after every further `ask_after`; the call limit no
    // longer applies. `pump` (may be empty) runs every tenth of a second while a call
    // waits, so that a window can repaint.
    void set_patience(std::chrono::milliseconds ask_after, KeepWaiting keep_waiting,
                      std::function<void()> pump);

    std::vector<std::string> workbook_names() override;
    std::string active_workbook_name() override;
    std::vector<std::string> sheet_names() override;
    std::string active_sheet_name() override;
    void add_workbook() override;
    std::string add_sheet(const std::string& name) override;
    void activate_workbook(const std::string& name) override;
    void activate_sheet(const std::string& name) override;
    void delete_active_sheet() override;
    void set_number_format(const CellRange& range, const std::string& format) override;
    void set_values(const CellRange& range, const Block& block) override;
    Block values(const CellRange& range) override;
    std::optional<CellRange> used_range() override;

    const OfficeAddress& address() const { return address_; }

  private:
    struct Session;

    // Runs one step against the office (begin_call, then await_call) and returns its result.
    template <typename Step>
    auto guarded(Step&& step);
    // Starts a call to the office on the link's own thread; attaches first when released.
    void begin_call(std::function<void()> call);
    // Waits for the call begun last, under the call limit or asking as set_patience says,
    // and turns the office's failures into SpreadsheetError, releasing the link when the
    // office is lost or the call given up.
    void await_call();
    Session& session();

    OfficeAddress address_;
    std::chrono::milliseconds call_limit_;
    std::chrono::milliseconds ask_after_{0};
    KeepWaiting keep_waiting_;
    std::function<void()> pump_;
    std::unique_ptr<Session> session_;
};

}  // namespace velmora
