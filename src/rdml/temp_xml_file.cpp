#include "rdml/temp_xml_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "rdml/rdml_error.h"

namespace velmora {

TempXmlFile::TempXmlFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw RdmlError("No temporary folder: " + error.message());
    std::string name = (folder / "velmora-XXXXXX.xml").string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int descriptor = mkstemps(buffer.data(), 4);
    if (descriptor < 0) {
        throw RdmlError("Cannot create a temporary file in " + folder.string() + ": " +
                        std::strerror(errno));
    }
    ::close(descriptor);
    path_.assign(buffer.data());
}

TempXmlFile::~TempXmlFile() {
    remove();
}

TempXmlFile::TempXmlFile(TempXmlFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempXmlFile& TempXmlFile::operator=(TempXmlFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TempXmlFile::remove() noexcept {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

}  // namespace velmora
