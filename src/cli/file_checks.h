#pragma once

// The checks of velmora-cli's files before anything is written: inputs that can be read
// at all, and outputs that overwrite neither an input nor one another.

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

// A file named on the command line: what names it ("--report", "the input file") and
// its path.
struct NamedFile {
    std::string role;
    std::string path;
};

// Whether two paths name one file: by device and inode when both exist, else by their
// absolute forms with links and "." and ".." resolved as far as the paths exist. "-" (a
// standard stream) is only itself.
bool same_file(const std::string& a, const std::string& b);

// The largest file that is read as an export's criteria: a few thousand criterion lines
// fit in a fraction of it.
inline constexpr std::size_t kMaxCriteriaBytes = std::size_t{1} << 20;

// Refuses a file to read that is no regular file (a device such as /dev/zero would be
// read without end, a pipe would block) and, with `max_bytes` above 0, one larger than
// that. The message begins with `role` and the quoted path ("cannot read 'x': ...").
// "-" and a path that does not exist pass: their readers say what they meet. Throws
// InputError.
void check_readable_file(const std::string& role, const std::string& path,
                         std::size_t max_bytes = 0);

// Refuses an output that names an input or another output, by identity (device and
// inode) and, for files not there yet, by resolved path. Standard input ("-") cannot be
// overwritten; outputs that are streams or devices ("-", /dev/stdout, a pipe) are
// written in place one after the other and may be shared. Throws UsageError.
void check_outputs(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

}  // namespace velmora
