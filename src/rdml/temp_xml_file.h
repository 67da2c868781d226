#pragma once

#include <string>

namespace velmora {

// A temporary XML file of our own making in the system's temporary folder, for one RDML
// import or save. The name is chosen by mkstemp, so it never clashes with an existing
// file; the file is deleted when the object goes, on every path.
class TempXmlFile {
  public:
    // Creates the empty file; throws RdmlError when the temporary folder is not usable.
    TempXmlFile();
    ~TempXmlFile();
    TempXmlFile(TempXmlFile&& other) noexcept;
    TempXmlFile& operator=(TempXmlFile&& other) noexcept;
    TempXmlFile(const TempXmlFile&) = delete;
    TempXmlFile& operator=(const TempXmlFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    void remove() noexcept;

    std::string path_;
};

}  // namespace velmora
