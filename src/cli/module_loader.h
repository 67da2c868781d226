#pragma once

// velmora-cli keeps what needs Qt (the pictures, the HTML report) and what needs the
// office's UNO runtime (the office link) in modules that it loads at run time, only when an
// option asks for them. A module is a shared library with one C entry point that returns a
// table of functions; it is looked up first in the installed module folder (beside the
// program's folder, VELMORA_MODULE_SUBDIR, e.g. ../lib/velmora) and then in the program's
// own folder (the build tree). The module resolves the core's functions against the
// program itself, so both share one engine (its decimal separator, its threads).

#include <string>
#include <vector>

#include "cli/office_module.h"
#include "cli/picture_module.h"

namespace velmora {

// The folders searched for modules, in order.
std::vector<std::string> module_folders();

// The picture module, loaded on first use for `option` (the option that needs it, named
// in the message). Throws InputError when it is missing, cannot be loaded or belongs to
// another build.
const PictureModule& picture_module(const std::string& option);

// The office module, loaded on first use for `option`; throws as picture_module does.
const OfficeModule& office_module(const std::string& option);

}  // namespace velmora
