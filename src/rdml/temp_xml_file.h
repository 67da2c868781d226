#pragma once

#include <string>

#include "engine/temporary_files.h"

namespace velmora {

// A temporary XML file of our own making in the system's temporary folder, for one RDML
// import or save. The name is chosen by mkstemp, so it never clashes with an existing
// file; the file is deleted when the object goes, on every path, and it is in the cleanup
// list meanwhile, so the handlers of main() delete it when a signal ends the process.
class TempXmlFile {
  public:
    // Creates the empty file; throws RdmlError when the temporary folder is not usable
    // or too many temporary files exist at once.
    TempXmlFile();
    ~TempXmlFile();
    TempXmlFile(TempXmlFile&& other) noexcept;
    TempXmlFile& operator=(TempXmlFile&& other) noexcept;
    TempXmlFile(const TempXmlFile&) = delete;
    TempXmlFile& operator=(const TempXmlFile&) = delete;

    // The file's path; empty once the file was removed.
    const std::string& path() const { return path_; }
    // Deletes the file now, as soon as its content is no longer needed.
    void remove() noexcept;

  private:
    std::string path_;
    CleanupRegistration listed_;
};

}  // namespace velmora
