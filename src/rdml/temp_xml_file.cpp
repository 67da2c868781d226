/*
 * Creates an empty temporary .xml file and ties its lifetime to one object, which deletes it on
 * destruction. Moving hands the path and its listing to the new owner, and an empty path marks an
 * object that owns no file.
 */
#include "rdml/temp_xml_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "rdml/rdml_error.h"

namespace velmora {

TempXmlFile::TempXmlFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw RdmlError("No temporary folder: " + error.message());
    std::string name = (folder / "velmora-XXXXXX.xml").string();
    // The 4 is the length of ".xml", the suffix that follows the XXXXXX.
    const int descriptor = make_listed_file(name, 4, listed_);
    if (descriptor < 0) {
        // Saved first, since the string work below may change errno.
        const int reason = errno;
        const std::string why = reason == ENAMETOOLONG ? "the folder's path is too long"
                                : reason == EMFILE     ? "too many temporary files at once"
                                                       : std::strerror(reason);
        throw RdmlError("Cannot create a temporary file in " + folder.string() + ": " + why);
    }
    ::close(descriptor);
    path_ = std::move(name);
}

TempXmlFile::~TempXmlFile() {
    remove();
}

// Emptying the source's path keeps its destructor from deleting the file.
TempXmlFile::TempXmlFile(TempXmlFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), listed_(std::move(other.listed_)) {}

TempXmlFile& TempXmlFile::operator=(TempXmlFile&& other) noexcept {
    if (this != &other) {
        // Deletes this object's own file before its path is overwritten.
        remove();
        path_ = std::exchange(other.path_, {});
        listed_ = std::move(other.listed_);
    }
    return *this;
}

void TempXmlFile::remove() noexcept {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        // Makes a second call, such as the destructor's, skip the unlink.
        path_.clear();
    }
    listed_.release();
}

}  // namespace velmora
