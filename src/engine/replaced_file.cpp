#include "engine/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace velmora {
namespace {

// The descriptor number N of a path that names an open descriptor of this process
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, directly or through links), else -1. Such a
// path reopened or replaced would lose what the descriptor stands for: the end of a file
// opened for appending (">> log.txt"), a pipe's reader.
int descriptor_named_by(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path hop = fs::absolute(path, error);
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (int links = 0; !error && links < 40; ++links) {
        const std::string text = hop.lexically_normal().string();
        for (const std::string& prefix :
             {std::string("/dev/fd/"), std::string("/proc/self/fd/"), own}) {
            if (text.rfind(prefix, 0) != 0) continue;
            const std::string number = text.substr(prefix.size());
            int descriptor = -1;
            const auto [end, failed] =
                std::from_chars(number.data(), number.data() + number.size(), descriptor);
            if (failed != std::errc() || end != number.data() + number.size()) break;
            return descriptor;
        }
        if (!fs::is_symlink(hop, error)) break;
        const fs::path next = fs::read_symlink(hop, error);
        hop = next.is_absolute() ? next : hop.parent_path() / next;
    }
    return -1;
}

}  // namespace

bool written_in_place(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return path == "-" || descriptor_named_by(path) >= 0 ||
           (!error && std::filesystem::exists(status) &&
            !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status));
}

ReplacedFile::ReplacedFile(const std::string& path) : path_(path), target_(path) {
    namespace fs = std::filesystem;
    if (const int named = path == "-" ? STDOUT_FILENO : descriptor_named_by(path); named >= 0) {
        descriptor_ = named;
        owned_ = false;
        write_path_ = path == "-" ? "/dev/stdout" : path;
        return;
    }
    if (written_in_place(path)) {
        descriptor_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0) throw fail(errno);
        write_path_ = path;
        return;
    }
    std::error_code error;
    // A link keeps pointing at the file that gets the new content, also a link whose
    // target is yet to be made: the chain is followed link by link.
    fs::path hop(path);
    for (int links = 0; fs::is_symlink(hop, error); ++links) {
        if (links == 40) throw fail(ELOOP);
        const fs::path next = fs::read_symlink(hop, error);
        if (error) throw FileWriteError(path, error.message());
        hop = next.is_absolute() ? next : hop.parent_path() / next;
    }
    target_ = hop.string();
    // The new file gets the old one's permissions, or those of a file made anew; a file
    // that its owner protected from writing stays as it is.
    struct stat info {};
    mode_t mode = 0;
    if (::stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw fail(EISDIR);
        if ((info.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0) {
            throw FileWriteError(path, "the file is write-protected");
        }
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const fs::path target(target_);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    temporary_ = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    descriptor_ = make_listed_file(temporary_, 0, listed_);
    if (descriptor_ < 0) {
        temporary_.clear();
        throw fail(errno);
    }
    write_path_ = temporary_;
    if (::fchmod(descriptor_, mode) != 0) throw give_up(errno);
}

ReplacedFile::~ReplacedFile() {
    if (descriptor_ >= 0) give_up(0);
}

FileWriteError ReplacedFile::fail(int reason) const {
    return FileWriteError(path_, std::strerror(reason));
}

FileWriteError ReplacedFile::give_up(int reason) {
    if (owned_ && descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    listed_.release();
    return fail(reason);
}

void ReplacedFile::write(std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw give_up(n < 0 ? errno : EIO);
        written += static_cast<size_t>(n);
    }
}

void ReplacedFile::commit() {
    if (descriptor_ < 0) throw fail(EBADF);
    const int closed = owned_ ? ::close(descriptor_) : 0;
    const int close_reason = errno;
    descriptor_ = -1;
    if (closed != 0) throw give_up(close_reason);
    if (temporary_.empty()) return;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw give_up(errno);
    temporary_.clear();
    listed_.release();
}

void replace_file_contents(const std::string& path, std::string_view bytes) {
    ReplacedFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace velmora
