/*
 * Reaches LibreOffice Calc through a shared module that is loaded at the first use, so the program
 * starts without it. The backend object keeps the address and the waiting rules, and link() turns
 * them into a real backend on demand. Changing the address discards that backend, and the next use
 * makes another.
 */
#include "gui/office_link.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "cli/office_module.h"
#include "version.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The module's table of functions, loaded once per process; throws SpreadsheetError when
// the module is missing, cannot be loaded or comes from another build.
const OfficeModule& loaded_office_module() {
    // Set only after every check has passed, so a failed attempt is repeated at the next call, for
    // example once the module has been installed.
    static const OfficeModule* loaded = nullptr;
    if (loaded != nullptr) return *loaded;
    const std::vector<std::string> folders = office_module_folders();
    void* handle = nullptr;
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(folder) / "velmora_office.so";
        std::error_code error;
        if (!fs::exists(path, error)) continue;
        // RTLD_NOW resolves the module's functions at once, so a missing library is reported here
        // and not in the middle of a later call.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // A module that exists but does not load ends the search; the later folders are not
            // tried.
            throw SpreadsheetError("The link to LibreOffice Calc (" + path.string() +
                                   ") cannot be loaded: " + ::dlerror());
        }
        break;
    }
    if (handle == nullptr) {
        std::string where;
        for (const std::string& folder : folders) where += (where.empty() ? "" : ", ") + folder;
        throw SpreadsheetError(
            "The link to LibreOffice Calc (velmora_office.so) is in none of the folders " + where +
            ": install it with the program");
    }
    using Entry = const OfficeModule* (*)();
    const auto get = reinterpret_cast<Entry>(::dlsym(handle, kOfficeModuleEntry));
    const OfficeModule* module = get != nullptr ? get() : nullptr;
    // The tests run from left to right: the interface number must match before the version text is
    // read.
    if (module == nullptr || module->interface != kOfficeModuleInterface ||
        std::strcmp(module->version, VELMORA_VERSION) != 0) {
        throw SpreadsheetError(
            "The link to LibreOffice Calc (velmora_office.so) belongs to another build than "
            "this program's (version " VELMORA_VERSION ")");
    }
    loaded = module;
    return *loaded;
}

}  // namespace

// Lists the folders in search order: the module subfolder, the program's own folder, then the
// build folder. When the program's path cannot be read, only the last remains. Normalizing
// resolves "..": "/opt/app/bin/../lib" becomes "/opt/app/lib".
std::vector<std::string> office_module_folders() {
    std::vector<std::string> folders;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path folder = program.parent_path();
        folders.push_back((folder / VELMORA_MODULE_SUBDIR).lexically_normal().string());
        folders.push_back(folder.string());
    }
    folders.emplace_back(VELMORA_OFFICE_MODULE_BUILD_DIR);
    return folders;
}

// Only stores the values; link() hands them over when it makes the backend.
void LoadedCalcBackend::set_patience(std::chrono::milliseconds ask_after,
                                     CalcBackend::KeepWaiting keep_waiting,
                                     std::function<void()> pump) {
    ask_after_ = ask_after;
    keep_waiting_ = std::move(keep_waiting);
    pump_ = std::move(pump);
}

// Does nothing before the first use. The backend object stays and is used again by link().
void LoadedCalcBackend::release() {
    if (link_) link_->release();
}

void LoadedCalcBackend::set_address(OfficeAddress address) {
    release();
    link_.reset();
    address_ = std::move(address);
}

// link() comes first, as the module's function needs a backend that the same module made.
std::string LoadedCalcBackend::open_document(const std::string& path) {
    SpreadsheetBackend& backend = link();
    return loaded_office_module().open_document(backend, path);
}

// Throws SpreadsheetError when the module cannot be loaded; link_ then stays empty and the next
// call tries again.
SpreadsheetBackend& LoadedCalcBackend::link() {
    if (!link_) {
        link_ = loaded_office_module().window_backend(address_, ask_after_, keep_waiting_, pump_);
    }
    return *link_;
}

}  // namespace velmora
