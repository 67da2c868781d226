// libFuzzer entry for the workbook readers: the bytes are either a whole workbook file (an
// input that starts as a zip archive does), or, chosen by the first byte, the content of
// an .ods spreadsheet, the worksheet or the shared texts of an .xlsx workbook, or a CSV
// file, each packed into a file with the other parts a workbook needs. Every file is
// opened in a fresh store; a refusal is expected, any crash, leak, hang or memory beyond
// the fuzzer's limit is a fault.
#include <stdlib.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "spreadsheet/sheet_value.h"
#include "spreadsheet/workbook_store.h"

namespace {

// A folder of the fuzzer's own for the files it writes.
const std::string& folder() {
    static const std::string path = [] {
        char name[] = "/tmp/velmora-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) __builtin_trap();
        return std::string(name);
    }();
    return path;
}

using Entries = std::map<std::string, std::string>;

void write_zip(const std::string& path, const Entries& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) __builtin_trap();
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0)
            __builtin_trap();
    }
    if (zip_close(archive) != 0) __builtin_trap();
}

void write_file(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

Entries ods_entries(std::string_view content) {
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml", std::string(content)}};
}

Entries xlsx_entries(std::string_view sheet, std::string_view shared) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string package = "http://schemas.openxmlformats.org/package/2006/relationships";
    return {
        {"_rels/.rels", "<Relationships xmlns=\"" + package + "\"><Relationship Id=\"r\" Type=\"" +
                            rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns:r=\"" + rel +
                                "\"><sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"" + package + "\"><Relationship Id=\"a\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"b\" Type=\"" + rel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", std::string(sheet)},
        {"xl/sharedStrings.xml", std::string(shared)},
    };
}

// Opens the file and reads every stored cell, as the table import does.
void open(const std::string& path) {
    velmora::WorkbookStore store;
    try {
        velmora::Workbook& workbook = store.open_file(path);
        for (int s = 0; s < workbook.sheet_count(); ++s) {
            const velmora::Sheet& sheet = workbook.sheet(s);
            for (int row = 1; row <= sheet.stored_rows(); ++row) {
                for (const velmora::Sheet::Cell& cell : sheet.row_cells(row)) {
                    const velmora::SheetValue value = sheet.value(cell.col, row);
                    if (value.kind == velmora::SheetValue::Kind::text && value.text.empty())
                        __builtin_trap();  // an empty text is stored as an empty cell
                }
            }
        }
    } catch (const velmora::SpreadsheetError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    if (input.starts_with("PK")) {
        const std::string path = folder() + "/input.xlsx";
        write_file(path, input);
        open(path);
        return 0;
    }
    if (input.empty()) return 0;
    const std::string_view payload = input.substr(1);
    const std::string archive = folder() + "/part.xlsx";
    switch (static_cast<unsigned char>(input[0]) % 4) {
        case 0:
            write_zip(archive, ods_entries(payload));
            open(archive);
            break;
        case 1:
            write_zip(archive, xlsx_entries(payload, "<sst><si><t>x</t></si></sst>"));
            open(archive);
            break;
        case 2:
            write_zip(archive, xlsx_entries("<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c "
                                            "t=\"s\"><v>1</v></c></row></sheetData></worksheet>",
                                            payload));
            open(archive);
            break;
        default: {
            const std::string path = folder() + "/input.csv";
            write_file(path, payload);
            open(path);
            break;
        }
    }
    return 0;
}
