/*
 * Finds, loads and checks the shared libraries that hold the picture and office functions.
 * picture_module and office_module name a library to load_module, which has open_module search
 * module_folders in order, asks the entry point for the table of functions and compares its
 * interface number and version with this program's. A table that passes is kept for later calls; a
 * failure becomes an InputError that names the option.
 */
#include "cli/module_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "cli/cli_run.h"
#include "version.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Opens the module `file` from the first folder that holds it, resolving every symbol at
// once so that a module that does not fit the program fails here and not in mid-run.
void* open_module(const std::string& file, const std::string& description,
                  const std::string& option) {
    const std::vector<std::string> folders = module_folders();
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(folder) / file;
        std::error_code error;
        // This overload does not throw: a folder that cannot be examined counts as one without the
        // file.
        if (!fs::exists(path, error)) continue;
        if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        // A file that is found but cannot be loaded ends the search; the next folder is not tried.
        throw InputError(option + " needs the " + description + " " + path.string() +
                         ", which cannot be loaded: " + ::dlerror());
    }
    std::string where;
    for (size_t i = 0; i < folders.size(); ++i) {
        where += (i == 0 ? "" : i + 1 == folders.size() ? " nor in " : ", ") + folders[i];
    }
    throw InputError(option + " needs the " + description + " " + file + ", which is in neither " +
                     where + ": install it with the program");
}

// The module's table of functions, checked to come from this build.
template <class Module>
const Module& load_module(const std::string& file, const std::string& description,
                          const char* entry, int interface, const std::string& option) {
    // One pointer per Module type. It is set only after the checks, so a call after a failure goes
    // through them again.
    static const Module* loaded = nullptr;
    if (loaded != nullptr) return *loaded;
    void* handle = open_module(file, description, option);
    using Entry = const Module* (*)();
    const auto get = reinterpret_cast<Entry>(::dlsym(handle, entry));
    const Module* module = get != nullptr ? get() : nullptr;
    // The interface number is compared first, so `version` is not read when the numbers differ.
    if (module == nullptr || module->interface != interface ||
        std::strcmp(module->version, VELMORA_VERSION) != 0) {
        throw InputError(option + " needs the " + description + " " + file +
                         " of this program's build (version " VELMORA_VERSION
                         "), but another one was found");
    }
    loaded = module;
    return *loaded;
}

}  // namespace

std::vector<std::string> module_folders() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {VELMORA_MODULE_FALLBACK_DIR};
    const fs::path folder = program.parent_path();
    // With the program in /usr/bin and the subfolder ../lib/velmora this gives /usr/lib/velmora,
    // then /usr/bin.
    return {(folder / VELMORA_MODULE_SUBDIR).lexically_normal().string(), folder.string()};
}

const PictureModule& picture_module(const std::string& option) {
    return load_module<PictureModule>("velmora_pictures.so", "picture module", kPictureModuleEntry,
                                      kPictureModuleInterface, option);
}

const OfficeModule& office_module(const std::string& option) {
    return load_module<OfficeModule>("velmora_office.so", "office module", kOfficeModuleEntry,
                                     kOfficeModuleInterface, option);
}

}  // namespace velmora
