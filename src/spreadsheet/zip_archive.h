#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace velmora {

// Read access to the entries of a zip archive. Small entries are read whole into memory,
// up to a size limit that guards against archives that inflate to far more than they
// hold; large ones (the sheets) are inflated in chunks and handed on as they come.
class ZipArchive {
  public:
    // The largest entry that is read: the sheet of ten million cells is well below it.
    static constexpr std::size_t max_entry_size = std::size_t{256} << 20;

    // Throws SpreadsheetError when the file is missing, unreadable or not a zip archive.
    explicit ZipArchive(const std::string& path, std::size_t entry_limit = max_entry_size);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Whether an entry of that name exists (letter case ignored, as the formats allow).
    bool has(std::string_view name) const;
    // The entry's bytes and one zero byte after them (so size() is the length plus one).
    // Throws SpreadsheetError when it is missing, damaged or larger than the entry limit.
    std::vector<char> read(std::string_view name) const;
    // Inflates the entry in chunks of stream_chunk bytes and gives each to `take`, in
    // order; no size limit, as nothing is kept here. Throws SpreadsheetError when the
    // entry is missing or damaged (possibly after some chunks were taken).
    void stream(std::string_view name,
                const std::function<void(const char* bytes, std::size_t size)>& take) const;

    static constexpr std::size_t stream_chunk = std::size_t{256} << 10;

  private:
    zip* archive_ = nullptr;
    std::size_t entry_limit_;
};

}  // namespace velmora
