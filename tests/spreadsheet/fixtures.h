#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace velmora::testing {

// A directory of its own for one test, removed afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Archive entries by name.
using Entries = std::map<std::string, std::string>;

// Writes a zip archive with these entries, deflated or, with `stored`, uncompressed.
void write_zip(const std::string& path, const Entries& entries, bool stored = false);
// Writes a file with this content.
void write_text(const std::string& path, const std::string& content);

// The parts of a small .xlsx workbook with one worksheet "Data" holding `sheet_data`
// (the content of <sheetData>). `shared` is the content of <sst>, `formats` the
// content of <numFmts>, `styles` the content of <cellXfs> and `workbook_pr` the
// attributes of <workbookPr>.
Entries xlsx_entries(const std::string& sheet_data, const std::string& shared = "",
                     const std::string& formats = "",
                     const std::string& styles = "<xf numFmtId=\"0\"/>",
                     const std::string& workbook_pr = "");

// The parts of a small .ods spreadsheet whose <office:spreadsheet> holds `tables` and whose
// automatic styles are `styles`.
Entries ods_entries(const std::string& tables, const std::string& styles = "");

// Opens `path` in a store of its own and checks that it is refused with a message naming
// the file and holding `reason`, and that the store holds no workbook afterwards. `what`
// names the case in a failure.
void expect_open_refused(const std::string& path, const std::string& what,
                         const std::string& reason);

}  // namespace velmora::testing
