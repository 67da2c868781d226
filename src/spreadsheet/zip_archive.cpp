/*
 * Opens a zip archive read-only through libzip and hands out its entries by name, either whole in
 * memory or in chunks passed to a callback. Both ways look the name up without regard to case,
 * open the entry by index and turn libzip failures into SpreadsheetError. The archive handle is
 * opened in the constructor and shared by the other methods until the destructor releases it.
 */
#include "spreadsheet/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>

#include "spreadsheet/sheet_value.h"

namespace velmora {
namespace {

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied into a string first, since zip_error_fini may free the text the error holds.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

ZipArchive::ZipArchive(const std::string& path, std::size_t entry_limit)
    : entry_limit_(entry_limit) {
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive_ == nullptr) {
        // Both codes mean the content is not a usable zip, so the caller is told about the file
        // type; other codes keep libzip's own text.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) {
            throw SpreadsheetError("it is not an .xlsx or .ods workbook");
        }
        throw SpreadsheetError(zip_error_text(code));
    }
}

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipArchive::has(std::string_view name) const {
    return zip_name_locate(archive_, std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

// Returns the entry's bytes plus a closing '\0', so the vector is one longer than the content and
// an empty entry gives a single '\0'.
std::vector<char> ZipArchive::read(std::string_view name) const {
    const std::string entry(name);
    const zip_int64_t index = zip_name_locate(archive_, entry.c_str(), ZIP_FL_NOCASE);
    if (index < 0) throw SpreadsheetError("the part " + entry + " is missing");
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Turns down an entry by its declared size before any buffer is allocated.
    if (zip_stat_index(archive_, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > entry_limit_) {
        throw SpreadsheetError("the part " + entry + " is larger than a workbook part can be");
    }
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) {
        throw SpreadsheetError("the part " + entry + " cannot be read (" + zip_strerror(archive_) +
                               ")");
    }
    // The declared size is only a hint: the inflated bytes are counted as they come.
    std::vector<char> data;
    const std::size_t hint =
        (stat.valid & ZIP_STAT_SIZE) ? static_cast<std::size_t>(stat.size) : std::size_t{0};
    // The extra byte leaves room for the read that reports the end: a declared 5000 gives 5001, so
    // after 5000 bytes zip_fread can return 0 without the buffer growing.
    data.resize(std::max<std::size_t>(hint + 1, 4096));
    std::size_t used = 0;
    for (;;) {
        if (used == data.size()) {
            if (data.size() > entry_limit_) {
                zip_fclose(file);
                throw SpreadsheetError("the part " + entry +
                                       " is larger than a workbook part can be");
            }
            // The cap is one byte past the limit so that an excess shows. With a limit of 10000
            // and no declared size, the buffer goes 4096, 8192, 10001, and filling the last one
            // throws.
            data.resize(std::min(data.size() * 2, entry_limit_ + 1));
        }
        const zip_int64_t got = zip_fread(file, data.data() + used, data.size() - used);
        if (got < 0) {
            // Taken before zip_fclose, which frees the handle that owns the text.
            const std::string reason = zip_file_strerror(file);
            zip_fclose(file);
            throw SpreadsheetError("the part " + entry + " is damaged (" + reason + ")");
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    const int closed = zip_fclose(file);
    if (closed != 0) {
        throw SpreadsheetError("the part " + entry + " is damaged (" + zip_error_text(closed) +
                               ")");
    }
    // Catches an excess that did not fill the buffer, as when the limit is below the 4096 starting
    // size.
    if (used > entry_limit_) {
        throw SpreadsheetError("the part " + entry + " is larger than a workbook part can be");
    }
    data.resize(used);
    data.push_back('\0');
    return data;
}

// Reuses one buffer, so `take` must use or copy the bytes before it returns. Chunks may already
// have been delivered when later damage throws; an empty entry never calls `take`.
void ZipArchive::stream(std::string_view name,
                        const std::function<void(const char*, std::size_t)>& take) const {
    const std::string entry(name);
    const zip_int64_t index = zip_name_locate(archive_, entry.c_str(), ZIP_FL_NOCASE);
    if (index < 0) throw SpreadsheetError("the part " + entry + " is missing");
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) {
        throw SpreadsheetError("the part " + entry + " cannot be read (" + zip_strerror(archive_) +
                               ")");
    }
    // Closes the entry on every way out, also when `take` throws.
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
    std::vector<char> chunk(stream_chunk);
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
        if (got < 0) {
            throw SpreadsheetError("the part " + entry + " is damaged (" + zip_file_strerror(file) +
                                   ")");
        }
        if (got == 0) break;
        take(chunk.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace velmora
