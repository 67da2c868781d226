/*
 * Builds the spreadsheet files that tests open, and checks the opposite case, a file that must not
 * open. A test asks for the parts of an .xlsx or .ods package as a map from entry name to content,
 * may add or change entries, and hands the map to the zip writer with a path inside its temporary
 * directory. Caller fragments are pasted into the XML without escaping or checking, so a test can
 * produce malformed parts on purpose. The refusal check opens such a path in a fresh store and
 * inspects the error text.
 */
#include "fixtures.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "spreadsheet/workbook_store.h"

namespace velmora::testing {

// Two random numbers form the directory name, so tests running at the same time don't share files.
// The directory exists once the constructor returns, and a failure to create it throws.
TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("velmora-sheet-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // Passing an error code selects the overload that reports file system errors without throwing.
    // An exception leaving a destructor would end the whole test program, so a directory that
    // can't be removed is left behind silently.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

// Replaces any file already at the path, which lets a loop reuse one name. Entries are added in
// the map's sorted order, and the file is written only by the closing call.
void write_zip(const std::string& path, const Entries& entries, bool stored) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, content] : entries) {
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it and
        // reads it when the archive is closed. The entries must therefore stay alive and unchanged
        // until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index =
            source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        // The archive takes over a source only when adding it succeeds, so after a failure it has
        // to be freed here. The source may be null at this point, which the freeing call accepts.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
        if (stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    // A failed close leaves the archive handle open, so it still has to be discarded to release
    // it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
}

void write_text(const std::string& path, const std::string& content) {
    // Binary mode keeps line endings and other bytes exactly as given on every platform.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

Entries xlsx_entries(const std::string& sheet_data, const std::string& shared,
                     const std::string& formats, const std::string& styles,
                     const std::string& workbook_pr) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    Entries entries;
    entries["[Content_Types].xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    entries["_rels/.rels"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"" +
        rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // The sheet's r:id must match a relationship Id in xl/_rels/workbook.xml.rels. Here rId1 leads
    // to worksheets/sheet1.xml, which is relative to xl/, so renaming a part means changing its
    // target too.
    entries["xl/workbook.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" +
                                 main + "\" xmlns:r=\"" + rel + "\"><workbookPr " + workbook_pr +
                                 "/><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</sheets></workbook>";
    entries["xl/_rels/workbook.xml.rels"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        rel +
        "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"" +
        rel +
        "/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"" +
        rel +
        "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "</Relationships>";
    entries["xl/worksheets/sheet1.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main + "\"><sheetData>" +
        sheet_data + "</sheetData></worksheet>";
    entries["xl/styles.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"" +
                               main + "\"><numFmts>" + formats + "</numFmts><cellXfs>" + styles +
                               "</cellXfs></styleSheet>";
    entries["xl/sharedStrings.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" +
                                      main + "\">" + shared + "</sst>";
    return entries;
}

Entries ods_entries(const std::string& tables, const std::string& styles) {
    Entries entries;
    entries["mimetype"] = "application/vnd.oasis.opendocument.spreadsheet";
    // The root declares the namespace prefixes that fragments may use. A fragment with another
    // prefix needs it declared here or in the fragment itself, otherwise the XML is not
    // namespace-valid.
    entries["content.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.3\"><office:automatic-styles>" +
        styles + "</office:automatic-styles><office:body><office:spreadsheet>" + tables +
        "</office:spreadsheet></office:body></office:document-content>";
    return entries;
}

void expect_open_refused(const std::string& path, const std::string& what,
                         const std::string& reason) {
    // The store is new for each call, so the count of 0 at the end shows that the failed open left
    // nothing behind. Only SpreadsheetError counts as a refusal; another exception type leaves
    // this function and fails the calling test.
    WorkbookStore store;
    try {
        store.open_file(path);
        ADD_FAILURE() << what << " was accepted";
    } catch (const SpreadsheetError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << what << ": " << message;
    }
    EXPECT_EQ(store.workbook_count(), 0);
}

}  // namespace velmora::testing
