#include "rdml/rdml_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/data_table.h"
#include "engine/parallel.h"
#include "engine/replaced_file.h"
#include "engine/text_util.h"
#include "rdml/rdml_error.h"

namespace velmora {
namespace {

// Closes an archive opened for reading on every path.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The archive as libzip reads and writes it: read from the existing file, written
// through a ReplacedFile (engine/replaced_file.h), which takes the target's name on
// commit. libzip's own file source would write a temporary file whose name no signal
// handler knows, and replace a link instead of its target.
class ArchiveFile {
  public:
    explicit ArchiveFile(std::string path) : path_(std::move(path)) { zip_error_init(&error_); }
    ~ArchiveFile() {
        if (input_ >= 0) ::close(input_);
        zip_error_fini(&error_);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens the existing file for reading; false with errno set when it cannot be.
    bool open_existing() {
        input_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (input_ < 0 || ::fstat(input_, &info) != 0) return false;
        size_ = static_cast<zip_uint64_t>(info.st_size);
        return true;
    }

    // Why the output could not be made or replaced, in the replacing file's words; empty
    // when it could (libzip's error then says what failed).
    const std::string& refusal() const { return refusal_; }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<ArchiveFile*>(self)->run(data, length, command);
    }

  private:
    zip_int64_t fail(int code, int reason) {
        zip_error_set(&error_, code, reason);
        return -1;
    }

    zip_int64_t refuse(int code, const FileWriteError& error) {
        refusal_ = error.reason();
        output_.reset();
        return fail(code, 0);
    }

    zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                    ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                    ZIP_SOURCE_REMOVE, -1);
            case ZIP_SOURCE_OPEN:
                offset_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const zip_uint64_t wanted = std::min(length, size_ - std::min(offset_, size_));
                if (wanted == 0) return 0;
                const ssize_t n = ::pread(input_, data, wanted, static_cast<off_t>(offset_));
                if (n < 0) return fail(ZIP_ER_READ, errno);
                offset_ += static_cast<zip_uint64_t>(n);
                return n;
            }
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
                if (stat == nullptr) return -1;
                zip_stat_init(stat);
                stat->size = size_;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t to =
                    zip_source_seek_compute_offset(offset_, size_, data, length, &error_);
                if (to < 0) return -1;
                offset_ = static_cast<zip_uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(offset_);
            case ZIP_SOURCE_BEGIN_WRITE:
                try {
                    output_.emplace(path_);
                } catch (const FileWriteError& error) {
                    return refuse(ZIP_ER_TMPOPEN, error);
                }
                return 0;
            case ZIP_SOURCE_WRITE:
                try {
                    output_->write(std::string_view(static_cast<const char*>(data), length));
                } catch (const FileWriteError& error) {
                    return refuse(ZIP_ER_WRITE, error);
                }
                return static_cast<zip_int64_t>(length);
            case ZIP_SOURCE_SEEK_WRITE: {
                auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
                if (seek == nullptr) return -1;
                if (::lseek(output_->descriptor(), static_cast<off_t>(seek->offset), seek->whence) <
                    0) {
                    return fail(ZIP_ER_SEEK, errno);
                }
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE: {
                const off_t at = ::lseek(output_->descriptor(), 0, SEEK_CUR);
                if (at < 0) return fail(ZIP_ER_TELL, errno);
                return static_cast<zip_int64_t>(at);
            }
            case ZIP_SOURCE_COMMIT_WRITE:
                try {
                    output_->commit();
                } catch (const FileWriteError& error) {
                    return refuse(ZIP_ER_RENAME, error);
                }
                output_.reset();
                return 0;
            case ZIP_SOURCE_ROLLBACK_WRITE:
                output_.reset();
                return 0;
            case ZIP_SOURCE_REMOVE:
                if (::unlink(path_.c_str()) != 0) return fail(ZIP_ER_REMOVE, errno);
                return 0;
            default:
                return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    std::string path_;
    int input_ = -1;
    zip_uint64_t size_ = 0;
    zip_uint64_t offset_ = 0;
    std::optional<ReplacedFile> output_;
    std::string refusal_;
    zip_error_t error_;
};

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The stored name without a drive or UNC prefix and without leading separators.
std::string_view strip_prefix(std::string_view name) {
    if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1])) {
        // \\server\share\rest: drop the server and share parts.
        size_t position = 2;
        for (int part = 0; part < 2 && position < name.size(); ++part) {
            while (position < name.size() && !is_separator(name[position])) ++position;
            if (part == 0 && position < name.size()) ++position;
        }
        name.remove_prefix(position);
    } else if (name.size() >= 2 && name[1] == ':' &&
               ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        name.remove_prefix(2);
    }
    while (!name.empty() && is_separator(name.front())) name.remove_prefix(1);
    return name;
}

// True when the extension of the entry name, upper-cased, is ".XML".
bool has_xml_extension(std::string_view name) {
    const size_t dot = name.find_last_of(".\\/");
    if (dot == std::string_view::npos || name[dot] != '.') return false;
    return equals_ignore_case(name.substr(dot), ".xml");
}

ExtractResult no_xml() {
    return {ExtractStatus::no_xml_entry, no_xml_entry_message};
}

ExtractResult cannot_handle() {
    return {ExtractStatus::cannot_handle, cannot_handle_message};
}

std::optional<std::uint64_t> file_size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

using EntryPtr = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// An entry opened for reading and the uncompressed size it claims.
struct OpenedEntry {
    EntryPtr file{nullptr, &zip_fclose};
    std::uint64_t size = 0;
};

// Opens entry `index` after the checks that do not need its data: nothing when the entry
// cannot be handled (a method other than stored or deflate, encryption, a size above
// the bound or beyond the archive, or more bytes than its compressed data can hold).
std::optional<OpenedEntry> open_entry(zip_t* archive, zip_uint64_t index,
                                      std::uint64_t archive_size) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive, index, 0, &info) != 0) return std::nullopt;
    const zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((info.valid & needed) != needed) return std::nullopt;
    if (info.encryption_method != ZIP_EM_NONE) return std::nullopt;
    if (info.comp_method != ZIP_CM_STORE && info.comp_method != ZIP_CM_DEFLATE) {
        return std::nullopt;
    }
    if (info.size > max_rdml_entry_size || info.comp_size > archive_size) return std::nullopt;
    // Deflate expands by at most 1032 to 1 (258 bytes from a 2-bit code), stored data not
    // at all: a larger size is a false claim, and the entry's data would end short of it.
    const std::uint64_t most =
        info.comp_method == ZIP_CM_STORE ? info.comp_size : info.comp_size * 1032 + 1024;
    if (info.size > most) return std::nullopt;
    OpenedEntry entry;
    entry.file.reset(zip_fopen_index(archive, index, 0));
    if (!entry.file) return std::nullopt;
    entry.size = info.size;
    return entry;
}

// True when the entry holds no bytes beyond those read: the read at its end also has
// libzip check the CRC.
bool at_end(zip_file_t* entry) {
    char probe[1];
    return zip_fread(entry, probe, sizeof probe) == 0;
}

// Reads the uncompressed bytes of entry `index` into `document`, straight into its
// storage. False, with `document` empty, when the entry cannot be handled (see
// open_entry), or on a read or CRC error, or other bytes than claimed.
bool read_entry(zip_t* archive, zip_uint64_t index, std::uint64_t archive_size,
                std::string& document) {
    document.clear();
    std::optional<OpenedEntry> entry = open_entry(archive, index, archive_size);
    if (!entry) return false;
    document.resize(static_cast<size_t>(entry->size));
    // Read in pieces of at most 1 MiB: one read of a whole large entry was seen to raise
    // the peak memory far beyond the entry's own size (under AddressSanitizer).
    constexpr std::uint64_t piece = std::uint64_t{1} << 20;
    std::uint64_t total = 0;
    while (total < entry->size) {
        const zip_int64_t count = zip_fread(entry->file.get(), document.data() + total,
                                            std::min(entry->size - total, piece));
        if (count <= 0) break;
        total += static_cast<std::uint64_t>(count);
    }
    if (total != entry->size || !at_end(entry->file.get())) {
        document.clear();
        return false;
    }
    return true;
}

// The name of the first element of an XML text, past the declaration, comments,
// processing instructions and a document type; empty when the text shows none.
std::string_view first_element_name(std::string_view text) {
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            at = text.find("-->", at + 4);
            if (at == std::string_view::npos) return {};
            continue;
        }
        if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
            at = text.find('>', at + 2);
            if (at == std::string_view::npos) return {};
            continue;
        }
        size_t end = 1;
        while (end < rest.size() && rest[end] != '>' && rest[end] != '/' && rest[end] != ' ' &&
               rest[end] != '\t' && rest[end] != '\r' && rest[end] != '\n') {
            ++end;
        }
        return rest.substr(1, end - 1);
    }
    return {};
}

// True when the XML entry `index` starts with the root element rdml (any prefix). Only
// its first bytes are read: the declaration and the root come first.
bool root_is_rdml(zip_t* archive, zip_uint64_t index) {
    EntryPtr entry(zip_fopen_index(archive, index, 0), &zip_fclose);
    if (!entry) return false;
    std::string start(16384, '\0');
    const zip_int64_t count = zip_fread(entry.get(), start.data(), start.size());
    if (count <= 0) return false;
    start.resize(static_cast<size_t>(count));
    std::string_view name = first_element_name(start);
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name == "rdml";
}

// The archive and the entry an extraction takes, or how the extraction ended before.
struct ChosenEntry {
    ZipPtr archive;
    zip_uint64_t index = 0;
    std::uint64_t archive_size = 0;
    std::optional<ExtractResult> ended;
};

// Opens the archive and picks the entry by the rules of ExtractXMLFromRdml.
ChosenEntry choose_entry(const std::string& rdml_file, const ChooseXmlEntry& choose) {
    ChosenEntry result;
    const auto end = [&result](ExtractResult how) {
        result.ended = std::move(how);
        return std::move(result);
    };
    const ExtractResult not_opened{ExtractStatus::not_opened, "the file cannot be opened"};
    const std::optional<std::uint64_t> archive_size = file_size(rdml_file);
    if (!archive_size) return end(not_opened);
    result.archive_size = *archive_size;
    int error = ZIP_ER_OK;
    result.archive.reset(zip_open(rdml_file.c_str(), ZIP_RDONLY, &error));
    std::vector<std::string> names;
    if (result.archive) {
        const zip_int64_t count = zip_get_num_entries(result.archive.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(result.archive.get(), static_cast<zip_uint64_t>(i), 0);
            names.emplace_back(name ? name : "");
        }
    } else {
        switch (error) {
            case ZIP_ER_NOZIP:
                break;  // no ZIP archive: an archive without entries
            case ZIP_ER_OPEN:
            case ZIP_ER_NOENT:
            case ZIP_ER_READ:
            case ZIP_ER_SEEK:
            case ZIP_ER_TELL:
            case ZIP_ER_MEMORY:
                return end(not_opened);
            default:
                // A ZIP archive that is damaged or of a kind we cannot read.
                return end(cannot_handle());
        }
    }

    std::optional<size_t> chosen;
    for (size_t i = 0; i < names.size() && !chosen; ++i) {
        if (entry_name_matches(names[i], rdml_entry_name)) chosen = i;
    }
    if (!chosen && names.size() == 1) {
        if (!has_xml_extension(names[0])) return end(no_xml());
        chosen = 0;
    }
    if (!chosen) {
        std::vector<size_t> xml_entries;
        std::vector<std::string> xml_names;
        for (size_t i = 0; i < names.size(); ++i) {
            if (has_xml_extension(names[i])) {
                xml_entries.push_back(i);
                xml_names.push_back(names[i]);
            }
        }
        if (xml_entries.empty()) return end(no_xml());
        // Makers add other XML entries beside the document (settings, plate layouts):
        // the one entry whose root is rdml is the document.
        std::vector<size_t> rdml_roots;
        for (const size_t i : xml_entries) {
            if (root_is_rdml(result.archive.get(), static_cast<zip_uint64_t>(i))) {
                rdml_roots.push_back(i);
            }
        }
        if (rdml_roots.size() == 1) {
            result.index = rdml_roots[0];
            return result;
        }
        const std::optional<size_t> picked = choose ? choose(xml_names) : std::optional<size_t>(0);
        if (!picked || *picked >= xml_entries.size()) {
            return end({ExtractStatus::not_chosen, "no XML entry was chosen"});
        }
        chosen = xml_entries[*picked];
    }
    result.index = *chosen;
    return result;
}

}  // namespace

bool entry_name_matches(std::string_view stored_name, std::string_view name) {
    const std::string_view stored = strip_prefix(stored_name);
    const std::string_view wanted = strip_prefix(name);
    if (stored.size() != wanted.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        const bool both_separators = is_separator(stored[i]) && is_separator(wanted[i]);
        if (!both_separators && !equals_ignore_case(stored.substr(i, 1), wanted.substr(i, 1))) {
            return false;
        }
    }
    return true;
}

ExtractResult ExtractXMLFromRdml(const std::string& rdml_file, const std::string& xml_file,
                                 const ChooseXmlEntry& choose) {
    ChosenEntry entry = choose_entry(rdml_file, choose);
    if (entry.ended) return *entry.ended;
    std::string document;
    const bool read = read_entry(entry.archive.get(), entry.index, entry.archive_size, document);
    std::unique_ptr<std::FILE, FileCloser> output(std::fopen(xml_file.c_str(), "wb"));
    const bool written =
        read && output &&
        std::fwrite(document.data(), 1, document.size(), output.get()) == document.size() &&
        std::fclose(output.release()) == 0;
    if (!written) {
        // Leave no partial or earlier document behind.
        output.reset();
        std::unique_ptr<std::FILE, FileCloser> truncate(std::fopen(xml_file.c_str(), "wb"));
        return cannot_handle();
    }
    return {};
}

ExtractResult extract_rdml_document(const std::string& rdml_file, const ChooseXmlEntry& choose,
                                    std::string& document) {
    document.clear();
    ChosenEntry entry = choose_entry(rdml_file, choose);
    if (entry.ended) return *entry.ended;
    if (!read_entry(entry.archive.get(), entry.index, entry.archive_size, document)) {
        return cannot_handle();
    }
    return {};
}

namespace {

// The document as one raw deflate stream, made in blocks that the engine's threads compress
// side by side at level 9, as parallel gzip tools do: each block is primed with the 32 KiB
// of text before it, so that matches reach back across the cut, and ends on a byte
// boundary (a sync flush), the last one with the stream's final block. The blocks' CRC-32
// checksums are combined into the document's. Any inflater reads the joined blocks as
// one stream, giving the document's bytes.
struct DeflatedDocument {
    std::string bytes;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

constexpr std::size_t kDeflateBlock = std::size_t{256} << 10;
constexpr std::size_t kDeflateWindow = std::size_t{32} << 10;

DeflatedDocument deflate_in_blocks(std::string_view text) {
    const std::size_t blocks =
        std::max<std::size_t>(1, (text.size() + kDeflateBlock - 1) / kDeflateBlock);
    std::vector<std::string> deflated(blocks);
    std::vector<uLong> crcs(blocks);
    for_tasks(static_cast<int>(blocks), [&](int task) {
        const auto k = static_cast<std::size_t>(task);
        const std::size_t begin = k * kDeflateBlock;
        const std::string_view block = text.substr(begin, kDeflateBlock);
        const bool last = k + 1 == blocks;
        z_stream stream{};
        if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
        const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, &deflateEnd);
        if (begin > 0) {
            const std::size_t primed = std::min(begin, kDeflateWindow);
            deflateSetDictionary(&stream,
                                 reinterpret_cast<const Bytef*>(text.data() + begin - primed),
                                 static_cast<uInt>(primed));
        }
        std::string& out = deflated[k];
        // The bound of a finished stream, and room for the sync flush's empty block.
        out.resize(deflateBound(&stream, static_cast<uLong>(block.size())) + 16);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        stream.avail_in = static_cast<uInt>(block.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) {
            throw RdmlError("Cannot compress the RDML document");
        }
        out.resize(out.size() - stream.avail_out);
        crcs[k] =
            crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    });
    DeflatedDocument document;
    document.size = text.size();
    std::size_t total = 0;
    for (const std::string& block : deflated) total += block.size();
    document.bytes.reserve(total);
    uLong crc = crc32(0, nullptr, 0);
    for (std::size_t k = 0; k < blocks; ++k) {
        document.bytes += deflated[k];
        const std::size_t length =
            std::min(kDeflateBlock, text.size() - std::min(text.size(), k * kDeflateBlock));
        crc = crc32_combine(crc, crcs[k], static_cast<z_off_t>(length));
    }
    document.crc = static_cast<std::uint32_t>(crc);
    return document;
}

// A libzip source of bytes deflated already: its statistics give the method, both sizes
// and the checksum, so libzip copies the bytes into the archive as they are.
class DeflatedSource {
  public:
    explicit DeflatedSource(DeflatedDocument document, std::time_t mtime)
        : document_(std::move(document)), mtime_(mtime) {
        zip_error_init(&error_);
    }
    ~DeflatedSource() { zip_error_fini(&error_); }
    DeflatedSource(const DeflatedSource&) = delete;
    DeflatedSource& operator=(const DeflatedSource&) = delete;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<DeflatedSource*>(self)->run(data, length, command);
    }

  private:
    zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            case ZIP_SOURCE_OPEN:
                offset_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const std::size_t left = document_.bytes.size() - offset_;
                const std::size_t n = std::min<std::size_t>(left, length);
                std::memcpy(data, document_.bytes.data() + offset_, n);
                offset_ += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
                if (stat == nullptr) return -1;
                zip_stat_init(stat);
                stat->size = document_.size;
                stat->comp_size = document_.bytes.size();
                stat->comp_method = ZIP_CM_DEFLATE;
                stat->crc = document_.crc;
                stat->mtime = mtime_;
                stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                               ZIP_STAT_CRC | ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    DeflatedDocument document_;
    std::time_t mtime_;
    std::size_t offset_ = 0;
    zip_error_t error_;
};

// The whole text of a file, or nothing when it cannot be read.
std::optional<std::string> file_text(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> input(std::fopen(path.c_str(), "rb"));
    if (!input) return std::nullopt;
    std::string text;
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, input.get())) > 0;) {
        text.append(chunk, n);
    }
    if (std::ferror(input.get())) return std::nullopt;
    return text;
}

}  // namespace

namespace {

// Packs a document text or, when `text` is nothing, an empty document; `mtime` is the
// entry's time.
void pack_document(const std::string& rdml_file, std::string_view text, std::time_t mtime,
                   ExistingFile existing) {
    const bool exists = existing == ExistingFile::kept_entries && file_size(rdml_file).has_value();
    ArchiveFile file(rdml_file);
    zip_error_t error;
    zip_error_init(&error);
    const auto refuse = [&](const std::string& reason) {
        zip_error_fini(&error);
        throw RdmlError("Cannot write '" + rdml_file + "' as an RDML archive (" + reason +
                        "); the file was not changed");
    };
    if (exists && !file.open_existing()) refuse(std::strerror(errno));
    zip_source_t* archive_source =
        zip_source_function_create(&ArchiveFile::callback, &file, &error);
    if (!archive_source) refuse(zip_error_strerror(&error));
    zip_t* raw =
        zip_open_from_source(archive_source, exists ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!raw) {
        zip_source_free(archive_source);
        refuse(zip_error_strerror(&error));
    }
    zip_error_fini(&error);
    ZipPtr archive(raw);
    const auto fail = [&](const std::string& what) {
        const std::string reason =
            file.refusal().empty() ? zip_strerror(archive.get()) : file.refusal();
        throw RdmlError("Cannot write '" + rdml_file + "': " + what + " (" + reason +
                        "); the file was not changed");
    };

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name && entry_name_matches(name, rdml_entry_name) &&
            zip_delete(archive.get(), static_cast<zip_uint64_t>(i)) != 0) {
            fail("removing the old document failed");
        }
    }

    const bool empty = text.empty();
    std::optional<DeflatedSource> deflated;
    zip_source_t* source = nullptr;
    if (empty) {
        source = zip_source_buffer(archive.get(), nullptr, 0, 0);
    } else {
        deflated.emplace(deflate_in_blocks(text), mtime);
        source = zip_source_function(archive.get(), &DeflatedSource::callback, &*deflated);
    }
    if (!source) fail("reading the XML document failed");
    const zip_int64_t index =
        zip_file_add(archive.get(), rdml_entry_name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail("adding the document failed");
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), entry, empty ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 empty ? 0 : 9) != 0) {
        fail("setting the compression failed");
    }
    zip_file_set_mtime(archive.get(), entry, mtime, 0);
    if (zip_close(archive.get()) != 0) fail("saving failed");
    (void)archive.release();  // zip_close freed it
}

}  // namespace

void AddXMLToRDML(const std::string& rdml_file, const std::string& xml_file,
                  ExistingFile existing) {
    if (!file_size(xml_file))
        throw RdmlError("The XML document '" + xml_file + "' to pack is missing");
    const std::optional<std::string> text = file_text(xml_file);
    if (!text) {
        throw RdmlError("Cannot write '" + rdml_file +
                        "': reading the XML document failed; the file was not changed");
    }
    struct stat info {};
    const std::time_t mtime =
        ::stat(xml_file.c_str(), &info) == 0 ? info.st_mtime : std::time(nullptr);
    pack_document(rdml_file, *text, mtime, existing);
}

void add_rdml_document(const std::string& rdml_file, std::string_view document,
                       ExistingFile existing) {
    pack_document(rdml_file, document, std::time(nullptr), existing);
}

}  // namespace velmora
