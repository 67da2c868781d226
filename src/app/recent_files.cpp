/*
 * Classifies paths by extension and, from that one rule, drives the recent-files list, the folder
 * remembered per kind of dialog, and the handing of files to readers. The list and the folders
 * share a SettingsStore: the list is loaded once on construction and written back after each
 * change, while a folder is looked up at each request. A chosen recent entry is either taken off
 * the list or passed to FileReaders, which groups files by kind before calling a reader.
 */
#include "app/recent_files.h"

#include <algorithm>
#include <filesystem>

#include "app/main_presenter.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Joined with the result of kind_of to form a settings key, so "workbook" is kept under "folder
// workbook". Changing the prefix would orphan the folders already stored.
constexpr const char* kFolderPrefix = "folder ";

// The lower-case extension of `path` with its dot, empty when it has none.
std::string extension_of(const std::string& path) {
    // std::filesystem treats a name whose only dot comes first, such as ".csv", as having no
    // extension. Such a file is therefore of no kind.
    return lower_ascii(fs::path(path).extension().string());
}

// Gives one path a single spelling, so that the list can compare entries as plain text:
// "/data/run1/../run2/p.rdml" becomes "/data/run2/p.rdml". The normalising is purely lexical and
// resolves no symbolic links. When the absolute path cannot be formed, the text comes back
// unchanged.
std::string absolute_path(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

std::optional<FileKind> file_kind(const std::string& path) {
    const std::string extension = extension_of(path);
    if (extension == ".velmora") return FileKind::analysis;
    if (extension == ".xlsx" || extension == ".ods" || extension == ".csv")
        return FileKind::workbook;
    if (extension == ".rdml") return FileKind::rdml;
    return std::nullopt;
}

std::vector<std::string> command_line_files(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        // Only the extension is tested, not whether the file exists.
        if (file_kind(arg)) files.push_back(arg);
    }
    return files;
}

RecentFiles::RecentFiles(SettingsStore& settings) : settings_(settings) {
    if (!settings_.available()) return;
    const std::string kept = settings_.value(setting_key);
    size_t start = 0;
    // Empty and repeated lines are skipped without counting towards kMaxFiles, so the limit
    // applies to the entries really kept.
    while (start < kept.size() && static_cast<int>(files_.size()) < kMaxFiles) {
        size_t end = kept.find('\n', start);
        if (end == std::string::npos) end = kept.size();
        std::string line = kept.substr(start, end - start);
        if (!line.empty() && std::find(files_.begin(), files_.end(), line) == files_.end())
            files_.push_back(std::move(line));
        // Steps over the line break. For the last line `end` is the size of the text, so `start`
        // passes it and the loop ends.
        start = end + 1;
    }
}

void RecentFiles::add(const std::string& path) {
    const std::string file = absolute_path(path);
    // The old entry goes before the new one is inserted, which keeps each path in the list once.
    // With ten entries, adding the seventh again leaves ten; adding a new path makes eleven and
    // the resize drops the last.
    files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
    files_.insert(files_.begin(), file);
    if (static_cast<int>(files_.size()) > kMaxFiles) files_.resize(kMaxFiles);
    save();
}

// Compares the text exactly and does not make `path` absolute, so it expects the spelling that
// files() gives.
void RecentFiles::remove(const std::string& path) {
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
    save();
}

void RecentFiles::clear() {
    files_.clear();
    save();
}

void RecentFiles::save() {
    if (!settings_.available()) return;
    std::string text;
    // The line break goes between entries, not after the last one, which is the form the
    // constructor splits again.
    for (const std::string& file : files_) text += (text.empty() ? "" : "\n") + file;
    settings_.set_value(setting_key, text);
}

std::string recent_caption(int index, const std::string& path) {
    const fs::path file(path);
    const std::string number = std::to_string(index + 1);
    // Only a single digit can serve as a mnemonic: index 0 gives "&1" and index 8 gives "&9", but
    // index 9 gives a plain "10".
    const std::string mnemonic = index < 9 ? "&" + number : number;
    return mnemonic + " " + file.filename().string() + " \u2014 " + file.parent_path().string();
}

std::string LastFolders::kind_of(const std::string& filter) {
    // The first pattern: the text after the first '|' up to the next ';' or '|'.
    const size_t bar = filter.find('|');
    // A filter without a bar is taken as a pattern itself. From "Books|*.xlsx;*.ods" this leaves
    // "*.xlsx;*.ods", and the next line cuts it to "*.xlsx", which is a workbook.
    std::string pattern = bar == std::string::npos ? filter : filter.substr(bar + 1);
    pattern = pattern.substr(0, pattern.find_first_of(";|"));
    const std::optional<FileKind> kind = file_kind(pattern);
    if (kind == FileKind::workbook) return "workbook";
    if (kind == FileKind::rdml) return "rdml";
    if (kind == FileKind::analysis) return "analysis";
    const std::string extension = extension_of(pattern);
    // An extension that is no FileKind becomes its own kind without the dot, "*.pdf" giving "pdf".
    // A pattern with no extension, such as "*", gives "other".
    return extension.size() > 1 ? extension.substr(1) : "other";
}

std::string LastFolders::folder(const std::string& filter) const {
    if (!settings_.available()) return {};
    const std::string folder = settings_.value(kFolderPrefix + kind_of(filter));
    std::error_code error;
    // The overload with an error code makes a folder that cannot be examined count as gone instead
    // of throwing.
    if (folder.empty() || !fs::is_directory(folder, error)) return {};
    return folder;
}

void LastFolders::remember(const std::string& filter, const std::string& file) {
    if (!settings_.available()) return;
    const std::string folder = fs::path(absolute_path(file)).parent_path().string();
    if (!folder.empty()) settings_.set_value(kFolderPrefix + kind_of(filter), folder);
}

std::string FileReaders::not_read_message(const std::vector<std::string>& files) {
    std::string names;
    for (const std::string& file : files) names += "\n" + file;
    return "Velmora reads workbooks (.xlsx, .ods, .csv), RDML files (.rdml) and saved "
           "analyses (.velmora). " +
           std::string(files.size() == 1 ? "This file was not read:"
                                         : "These files were not read:") +
           names;
}

void FileReaders::read(const std::vector<std::string>& files, UserInterface& ui) const {
    // The map sorts its keys by the enum's order, so the order in which the kinds first appear is
    // kept separately. For b.rdml, a.xlsx, c.rdml the RDML reader runs first with b and c, then
    // the workbook reader with a.
    std::vector<FileKind> order;
    std::map<FileKind, std::vector<std::string>> by_kind;
    std::vector<std::string> unread;
    for (const std::string& file : files) {
        const std::optional<FileKind> kind = file_kind(file);
        // A kind registered with an empty function counts as having no reader, since calling an
        // empty std::function throws.
        if (!kind || readers_.find(*kind) == readers_.end() || !readers_.at(*kind)) {
            unread.push_back(file);
            continue;
        }
        if (by_kind.find(*kind) == by_kind.end()) order.push_back(*kind);
        by_kind[*kind].push_back(file);
    }
    for (FileKind kind : order) readers_.at(kind)(by_kind[kind]);
    // Shown after the readers have run, so files that can be read are not held up by the others.
    if (!unread.empty()) {
        ui.message_box(MessageKind::warning, kApplicationTitle, not_read_message(unread));
    }
}

void read_recent(const std::string& path, RecentFiles& recent, const FileReaders& readers,
                 UserInterface& ui) {
    std::error_code error;
    // A failed check also yields false here, so it takes the same way as a missing file.
    if (!fs::exists(path, error)) {
        recent.remove(path);
        ui.message_box(MessageKind::warning, kApplicationTitle,
                       "\"" + path + "\" no longer exists; it is taken off the recent files.");
        return;
    }
    readers.read({path}, ui);
}

}  // namespace velmora
