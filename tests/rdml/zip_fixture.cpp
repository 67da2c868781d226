/*
 * Gives tests a temporary folder and moves zip archives and plain files between disk and strings
 * in memory. An archive is built through libzip from a list of entries, and reading it back yields
 * the same kind of list, so a test can compare the two. A failed open, add or close, or a short
 * entry read, throws std::runtime_error.
 */
#include "zip_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::testing {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a mutable string
    // and path_ is taken from it only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void write_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    for (const ZipEntry& entry : entries) {
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it and
        // reads it in zip_close, so entries must stay alive until then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
        if (index < 0) throw std::runtime_error("zip_file_add failed");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 0);
    }
    if (entries.empty()) {
        // libzip writes no file for an archive without entries: write the bare
        // end-of-central-directory record.
        zip_discard(archive);
        // 22 bytes in all. The explicit lengths matter because the record consists mostly of zero
        // bytes.
        write_file(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

std::vector<ZipEntry> read_zip(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) throw std::runtime_error("not a zip archive: " + path);
    std::vector<ZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t info;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
        // info.size is the uncompressed size, so one read has to fill the string exactly.
        std::string content(info.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) throw std::runtime_error("cannot open entry");
        const zip_int64_t got = zip_fread(file, content.data(), content.size());
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(content.size())) throw std::runtime_error("short");
        entries.push_back({info.name, content, static_cast<zip_int32_t>(info.comp_method)});
    }
    zip_discard(archive);
    return entries;
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace velmora::testing
