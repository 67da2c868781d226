#pragma once

#include <algorithm>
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

// A block read from a sheet of an open document, with where it was read.
struct SheetRead {
    std::string book;   // the document's title as the office shows it
    std::string sheet;  // the sheet's name
    CellRange range;    // the cells read
    Block block;
};

// A running LibreOffice Calc as the spreadsheet application: the spreadsheet documents
// open in the office, in the order of their windows, over the office's UNO API.
//
// A document is named by its title; one open read-only ("ro.ods (read-only)") is also
// found by its title without that suffix, and every change of it (a sheet added or
// deleted, cells written or formatted) is refused before anything is done, with a
// message that says "the document is open read-only".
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
    // The largest number of cells that one write call hands to the office by default;
    // larger blocks go in chunks of whole rows.
    static constexpr long long default_write_chunk_cells = 1'000'000;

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
    // Looks for the office at `address` from the next attach on; the link is released.
    void set_address(OfficeAddress address);
    std::string start_hint() const override;
    std::string application_name() const override;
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

    // Reads a sheet without activating anything, so that the office's active document and
    // every document's active sheet stay as they were: the document `book` (else the
    // active one), its sheet `sheet` (letter case ignored; else that document's own
    // active sheet), the cells of `range` (else the sheet's used range). Throws
    // SpreadsheetError when the document or the sheet is not there, the sheet is empty
    // and no range is given, or the range is larger than TExcelcom reads at once.
    SheetRead read_sheet(const std::optional<std::string>& book,
                         const std::optional<std::string>& sheet,
                         const std::optional<CellRange>& range);
    // Opens the spreadsheet file `path` in the office and makes it the active document;
    // a file that is open already is only activated. The document is loaded hidden in an
    // office that shows no window (a headless one) and shown in one that does. Returns
    // its title. Throws SpreadsheetError when the office cannot load it or it is no
    // spreadsheet.
    std::string open_document(const std::string& path);

    // Sets the largest number of cells that one write call hands to the office. A block
    // of more goes in chunks of whole rows, the last rows first and the first rows last,
    // so that a write cut part way (an office lost or given up) leaves the top of the
    // block, where the corrected-data sheet has its "FACTOR CORRECTION" head, empty.
    void set_write_chunk_cells(long long cells) { write_chunk_cells_ = std::max(1LL, cells); }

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
    long long write_chunk_cells_ = default_write_chunk_cells;
    std::unique_ptr<Session> session_;
};

}  // namespace velmora
