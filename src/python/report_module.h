#pragma once

#include <string>

#include "cli/picture_module.h"

namespace velmora {

// The picture module of velmora-cli (velmora_pictures.so, Qt), loaded into this process
// for the HTML report: found beside this extension where the build tree or the package
// puts it, its symbols of the core taken from the extension, which therefore makes its
// own symbols global first. Throws std::runtime_error with a one-line message when the
// module is missing, cannot be loaded or belongs to another build.
const PictureModule& report_picture_module();

}  // namespace velmora
