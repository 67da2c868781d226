/*
 * Checks a command's paths by file status and name, without opening a file, and throws on a clash
 * or an unfit input. check_outputs compares the outputs with the inputs first and then with one
 * another, relying on same_file for identity; check_readable_file looks at one input at a time.
 */
#include "cli/file_checks.h"

#include <sys/stat.h>

#include <filesystem>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "engine/csv_io.h"

namespace velmora {

// The paths are made absolute first: a relative name none of whose parts exists yet
// would otherwise stay as written, and "out.csv" would differ from "./out.csv".
bool same_file(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return a == b;
    struct stat first {};
    struct stat second {};
    // stat follows symbolic links, so a link and its target, or two hard links, compare equal
    // though their paths differ. If either file is missing, the path comparison below decides.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    std::error_code error;
    const auto resolved = [&error](const std::string& path) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    };
    const std::filesystem::path one = resolved(a);
    const std::filesystem::path other = resolved(b);
    return !error && one == other;
}

void check_readable_file(const std::string& role, const std::string& path, std::size_t max_bytes) {
    struct stat info {};
    if (path == "-" || ::stat(path.c_str(), &info) != 0) return;
    if (!S_ISREG(info.st_mode)) {
        throw InputError(
            role + " '" + path +
            "': " + (S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file"));
    }
    // The limit is inclusive: with 1048576, a file of exactly that size passes and one byte more
    // is refused as larger than 1024 KB.
    if (max_bytes > 0 && static_cast<std::size_t>(info.st_size) > max_bytes) {
        throw InputError(role + " '" + path + "': it is larger than " +
                         std::to_string(max_bytes >> 10) + " KB, more than the program reads");
    }
}

void check_outputs(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
    for (const NamedFile& output : outputs) {
        for (const NamedFile& input : inputs) {
            // Without the "-" test, reading standard input while writing standard output would be
            // refused, since same_file treats two "-" as equal.
            if (input.path != "-" && same_file(output.path, input.path)) {
                throw UsageError(output.role + " '" + output.path + "' is " + input.role + " '" +
                                 input.path + "', which it would overwrite");
            }
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const NamedFile& one = outputs[i];
            const NamedFile& other = outputs[j];
            // Sharing needs both outputs to be written in place; if just one is, the pair is still
            // compared.
            if (!(written_in_place(one.path) && written_in_place(other.path)) &&
                same_file(one.path, other.path)) {
                throw UsageError(one.role + " '" + one.path + "' and " + other.role + " '" +
                                 other.path + "' name the same file");
            }
        }
    }
}

}  // namespace velmora
