#pragma once

#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// A folder of its own for the files of one test, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of the files in the folder, sorted.
    std::vector<std::string> listing() const;

  private:
    std::filesystem::path path_;
};

struct ZipEntry {
    std::string name;
    std::string content;
    zip_int32_t method = ZIP_CM_DEFLATE;
};

// Writes an archive with these entries in this order.
void write_zip(const std::string& path, const std::vector<ZipEntry>& entries);
// Names and contents of an archive's entries in archive order, with their methods.
std::vector<ZipEntry> read_zip(const std::string& path);

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

}  // namespace velmora::testing
