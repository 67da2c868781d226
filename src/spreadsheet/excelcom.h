#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/sheet_value.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {

// The message of a link whose spreadsheet application cannot be reached: "first start "
// and the application's name ("first start Excel", "first start LibreOffice Calc").
std::string first_start_text(std::string_view application);

// The spreadsheet application as the link drives it: the few parts of its object model
// that the link's operations need. The built-in workbook store is one such application;
// a link to a running office suite would be another.
class SpreadsheetBackend {
  public:
    virtual ~SpreadsheetBackend() = default;

    // Attaches to the running application; throws when it cannot be reached.
    virtual void attach() = 0;
    // Lets go of the application, which keeps running. Never throws.
    virtual void release() = 0;
    // One line that tells how to start the application so that attach can reach it;
    // empty when there is nothing to start.
    virtual std::string start_hint() const { return {}; }
    // The application's name as the user knows it, for "first start ...".
    virtual std::string application_name() const { return "Excel"; }

    // The open workbooks' names in the application's order.
    virtual std::vector<std::string> workbook_names() = 0;
    // The active workbook's name; empty when no workbook is open.
    virtual std::string active_workbook_name() = 0;
    // The sheet names of the active workbook in order; none when no workbook is open.
    virtual std::vector<std::string> sheet_names() = 0;
    // The active sheet's name; empty when no workbook is open.
    virtual std::string active_sheet_name() = 0;

    // Adds a workbook, which becomes the active one.
    virtual void add_workbook() = 0;
    // Adds a sheet to the active workbook and makes it active; an empty name lets the
    // application choose one. Returns the sheet's name.
    virtual std::string add_sheet(const std::string& name) = 0;
    // Makes the workbook of that name the active one.
    virtual void activate_workbook(const std::string& name) = 0;
    // Makes the sheet of that name (letter case ignored) of the active workbook active.
    virtual void activate_sheet(const std::string& name) = 0;
    // Deletes the active sheet without asking.
    virtual void delete_active_sheet() = 0;

    // Cell operations on the active sheet of the active workbook. The range is checked
    // against the sheet's bounds and, for set_values, against the block's size.
    virtual void set_number_format(const CellRange& range, const std::string& format) = 0;
    virtual void set_values(const CellRange& range, const Block& block) = 0;
    virtual Block values(const CellRange& range) = 0;
    // The smallest range of the active sheet that holds every value; nothing for an
    // empty sheet or when no workbook is open.
    virtual std::optional<CellRange> used_range() = 0;
    // Whether reading cells may run on another thread than the window's: true where a
    // read asks the user nothing and nothing else changes the cells meanwhile.
    virtual bool reads_off_thread() const { return false; }
};

// The built-in store as the spreadsheet application: always available. A written text is
// stored as text_as_stored gives it: an apostrophe that marks a number's text is dropped.
class StoreBackend : public SpreadsheetBackend {
  public:
    explicit StoreBackend(WorkbookStore& store) : store_(store) {}

    void attach() override {}
    void release() override {}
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
    // The store's cells change only on the window's thread, which waits for the read.
    bool reads_off_thread() const override { return true; }

    WorkbookStore& store() { return store_; }

  private:
    Workbook& active_workbook();

    WorkbookStore& store_;
};

// Names of open workbooks or sheets in the application's order, and the position of
// the active one (-1: none).
struct NameList {
    std::vector<std::string> names;
    int active = -1;
};

// The spreadsheet link: every spreadsheet input and output goes through these operations.
// Block operations act on the active sheet of the active workbook. An operation that
// connects itself attaches at its start and releases at its end, also when it fails; any
// other use attaches when the link is released and stays attached, unless it fails: a
// failed operation leaves the link released if it found it so. Failures throw
// SpreadsheetError.
class TExcelcom {
  public:
    // The largest range that readblock returns or setnumberformat formats at once.
    static constexpr long long max_block_cells = 10'000'000;

    explicit TExcelcom(SpreadsheetBackend& backend) : backend_(backend) {}
    ~TExcelcom();
    TExcelcom(const TExcelcom&) = delete;
    TExcelcom& operator=(const TExcelcom&) = delete;

    // Attaches and releases; returns true or throws SpreadsheetError "first start " and the
    // application's name, followed on a line of its own by the backend's start hint when it has
    // one. An application that runs but did not answer keeps its own SpreadsheetNoAnswer.
    bool testconnection();
    // Attaches and takes the active workbook and sheet as current; stays attached.
    void connect();
    void disconnect();
    bool connected() const { return connected_; }
    bool reads_off_thread() const { return backend_.reads_off_thread(); }

    // The open workbooks without the personal macro books, and the active one among them
    // (-1 when the active one is such a book or none is open).
    NameList listbooks();
    // The active workbook's sheet names and the active sheet among them.
    NameList listsheets();
    // The used range of the active sheet (nothing when it holds no value); connects itself.
    std::optional<CellRange> usedrange();
    // Adds a workbook, which becomes active.
    void newbook();
    // Adds a sheet to the active workbook, makes it active and current, names it `name`
    // when one is given; returns its name.
    std::string newsheet(const std::string& name = {});
    void activatebook(const std::string& name);
    void activatesheet(const std::string& name);
    // Activates the sheet and deletes it without asking; the link is released afterwards.
    void deletesheet(const std::string& name);

    // Gives the range the number formats `formats` (General where they set none) and
    // writes the block into it; the block must have the range's size.
    void writeblock(int firstcol, int lastcol, int firstrow, int lastrow, const Block& block,
                    const BlockFormats& formats = {});
    // The values of the range, [row, column] from 1.
    Block readblock(int firstcol, int lastcol, int firstrow, int lastrow);
    // Gives the range a number format (invariant form).
    void setnumberformat(int firstcol, int lastcol, int firstrow, int lastrow,
                         const std::string& format);

    const std::string& currentbook() const { return currentbook_; }
    const std::string& currentsheet() const { return currentsheet_; }
    SpreadsheetBackend& backend() { return backend_; }

  private:
    class Attachment;

    void take_current(const std::string& sheet);

    SpreadsheetBackend& backend_;
    bool connected_ = false;
    std::string currentbook_;
    std::string currentsheet_;
};

// Holds the link connected (connect()) for one transfer of blocks and releases it on
// every path.
class ExcelConnection {
  public:
    explicit ExcelConnection(TExcelcom& link) : link_(link) { link_.connect(); }
    ~ExcelConnection() { link_.disconnect(); }
    ExcelConnection(const ExcelConnection&) = delete;
    ExcelConnection& operator=(const ExcelConnection&) = delete;

  private:
    TExcelcom& link_;
};

}  // namespace velmora
