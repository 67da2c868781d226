/*
 * Locates the picture library on disk relative to this extension's own file, loads it on first use
 * and hands out its table of functions. The order of steps matters: find the file, make the
 * extension's symbols global, load the library, then check its interface and version. Each failing
 * step throws std::runtime_error, which Result::to_report_html turns into the module's InputError.
 */
#include "python/report_module.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "version.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The folder of this extension's own file.
fs::path extension_folder() {
    Dl_info info{};
    // dladdr maps the address of a function compiled into this extension to the shared object that
    // holds it; it returns 0 on failure.
    if (::dladdr(reinterpret_cast<void*>(&report_picture_module), &info) == 0 ||
        info.dli_fname == nullptr) {
        throw std::runtime_error("the report cannot find the folder of the velmora module");
    }
    return fs::path(info.dli_fname).parent_path();
}

}  // namespace

const PictureModule& report_picture_module() {
    // Set only after every check has passed, so a call that threw leaves it null and the next call
    // searches again.
    static const PictureModule* loaded = nullptr;
    if (loaded != nullptr) return *loaded;
    const fs::path here = extension_folder();
    // The installed module folder first, then the build tree's.
    const std::vector<fs::path> folders = {
        (here / VELMORA_PICTURES_FROM_INSTALLED).lexically_normal(),
        (here / VELMORA_PICTURES_FROM_BUILD).lexically_normal()};
    fs::path found;
    for (const fs::path& folder : folders) {
        std::error_code error;
        // With the error_code overload a folder that cannot be examined counts as not found
        // instead of throwing, so the next one is still tried.
        if (fs::exists(folder / "velmora_pictures.so", error)) {
            found = folder / "velmora_pictures.so";
            break;
        }
    }
    if (found.empty()) {
        throw std::runtime_error(
            "the HTML report needs the picture module velmora_pictures.so, "
            "which is in neither " +
            folders[0].string() + " nor in " + folders[1].string() +
            ": install it with the program");
    }
    // The module resolves the core's functions against what is loaded globally: this
    // extension, which Python loaded with its symbols local.
    Dl_info self{};
    ::dladdr(reinterpret_cast<void*>(&report_picture_module), &self);
    // RTLD_NOLOAD loads no second copy but promotes the one already in the process to global. This
    // must come before the next dlopen, whose RTLD_NOW resolves undefined functions at once.
    if (::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL) == nullptr) {
        throw std::runtime_error(std::string("the velmora module cannot share its symbols: ") +
                                 ::dlerror());
    }
    // The handle stays open after success, since the returned reference points to what the
    // library's entry function supplied.
    void* handle = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw std::runtime_error("the HTML report needs the picture module " + found.string() +
                                 ", which cannot be loaded: " + ::dlerror());
    }
    using Entry = const PictureModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kPictureModuleEntry));
    const PictureModule* module = entry != nullptr ? entry() : nullptr;
    // The tests run left to right: the version text is read only once the interface number
    // matches.
    if (module == nullptr || module->interface != kPictureModuleInterface ||
        std::strcmp(module->version, VELMORA_VERSION) != 0) {
        throw std::runtime_error("the HTML report needs the picture module " + found.string() +
                                 " of this build (version " VELMORA_VERSION
                                 "), but another one was found");
    }
    loaded = module;
    return *loaded;
}

}  // namespace velmora
