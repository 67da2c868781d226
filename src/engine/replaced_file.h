#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/temporary_files.h"

namespace velmora {

// An output file that cannot be written: "cannot write 'PATH': REASON", and the reason
// alone for callers that name the file in words of their own.
class FileWriteError : public std::runtime_error {
  public:
    FileWriteError(const std::string& path, const std::string& reason)
        : std::runtime_error("cannot write '" + path + "': " + reason), reason_(reason) {}
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

// Whether an output `path` is written in place instead of replaced: "-" (standard
// output), a path naming an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N,
// also through links) and an existing file that is neither regular nor a folder (a pipe,
// a terminal, /dev/null).
bool written_in_place(const std::string& path);

// The one way every writer puts out a file. The new content goes into a file beside the
// target, which takes the target's name only at commit(), so a failed or cut write leaves
// the old file as it was and no partial one:
// - a symbolic link keeps pointing at the file that gets the new content (its target is
//   replaced, never the link itself);
// - the new file gets the old one's permission bits, or those of a file made anew;
// - a target that is write-protected (no write permission for the user, or none at all)
//   is refused before anything is written;
// - a target that written_in_place names is written through its descriptor as it is.
// The temporary file is in the cleanup list (engine/temporary_files.h) for its life, so a
// signal that ends the process removes it too; dropped without commit(), it is removed.
// Every failure throws FileWriteError "cannot write 'PATH': REASON".
class ReplacedFile {
  public:
    explicit ReplacedFile(const std::string& path);
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Appends bytes through the descriptor; safe from one thread at a time.
    void write(std::string_view bytes);
    // The descriptor the content goes to (seekable for a regular target).
    int descriptor() const { return descriptor_; }
    // The name to give a library that opens its output by name: the temporary file, or
    // the target itself (/dev/stdout for "-") when it is written in place. What such a
    // library writes there counts as written by this object.
    const std::string& write_path() const { return write_path_; }
    // Closes the file and gives it the target's name.
    void commit();

  private:
    FileWriteError fail(int reason) const;
    // Closes and removes the temporary file; the error to throw.
    FileWriteError give_up(int reason);

    std::string path_;
    std::string target_;     // the file that gets the content (a link's target)
    std::string temporary_;  // empty when written in place
    std::string write_path_;
    CleanupRegistration listed_;
    int descriptor_ = -1;
    bool owned_ = true;  // closed at the end (not the descriptor of "-" or /dev/fd/N)
};

// Writes `bytes` to `path` through a ReplacedFile.
void replace_file_contents(const std::string& path, std::string_view bytes);

}  // namespace velmora
