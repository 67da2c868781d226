#include "rdml/rdml_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "engine/data_table.h"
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
        TChooseXMLForm form(std::move(xml_names));
        if (choose) {
            choose(form);
        } else {
            form.OpenButtonClick();
        }
        const std::optional<int> position = form.chosen_position();
        if (!position || *position < 1 || *position > static_cast<int>(xml_entries.size())) {
            return end({ExtractStatus::not_chosen, "no XML entry was chosen"});
        }
        chosen = xml_entries[static_cast<size_t>(*position - 1)];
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

void AddXMLToRDML(const std::string& rdml_file, const std::string& xml_file) {
    const std::optional<std::uint64_t> xml_size = file_size(xml_file);
    if (!xml_size) throw RdmlError("The XML document '" + xml_file + "' to pack is missing");
    const bool exists = file_size(rdml_file).has_value();
    int error = ZIP_ER_OK;
    zip_t* raw = zip_open(rdml_file.c_str(), exists ? 0 : ZIP_CREATE | ZIP_EXCL, &error);
    if (!raw) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const std::string reason = zip_error_strerror(&details);
        zip_error_fini(&details);
        throw RdmlError("Cannot write '" + rdml_file + "' as an RDML archive (" + reason +
                        "); the file was not changed");
    }
    ZipPtr archive(raw);
    const auto fail = [&](const std::string& what) {
        throw RdmlError("Cannot write '" + rdml_file + "': " + what + " (" +
                        zip_strerror(archive.get()) + "); the file was not changed");
    };

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name && entry_name_matches(name, rdml_entry_name) &&
            zip_delete(archive.get(), static_cast<zip_uint64_t>(i)) != 0) {
            fail("removing the old document failed");
        }
    }

    zip_source_t* source = zip_source_file(archive.get(), xml_file.c_str(), 0, -1);
    if (!source) fail("reading the XML document failed");
    const zip_int64_t index =
        zip_file_add(archive.get(), rdml_entry_name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail("adding the document failed");
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    const bool empty = *xml_size == 0;
    if (zip_set_file_compression(archive.get(), entry, empty ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 empty ? 0 : 9) != 0) {
        fail("setting the compression failed");
    }
    struct stat info {};
    if (::stat(xml_file.c_str(), &info) == 0) {
        zip_file_set_mtime(archive.get(), entry, info.st_mtime, 0);
    }
    if (zip_close(archive.get()) != 0) fail("saving failed");
    (void)archive.release();  // zip_close freed it
}

}  // namespace velmora
