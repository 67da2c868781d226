#pragma once

// The files the window remembers between runs: the recent analyses, workbooks and RDML
// files of "File > Recent", the folder each kind of file dialog last used, and the
// reading of files named outside a dialog (dropped on the window, given on the command
// line, chosen in "Recent") by the kind their extension says.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "messages/user_interface.h"
#include "shell/settings_store.h"

namespace velmora {

// The kinds of files the window reads.
enum class FileKind { analysis, workbook, rdml };

// The files among the window's command-line arguments (after the program name): the
// arguments whose extension names a kind of file the window reads (file_kind). Others,
// such as "x" for the case export, are no files to read.
std::vector<std::string> command_line_files(const std::vector<std::string>& args);

// The kind of file `path` names by its extension (any letter case): ".velmora" an
// analysis, ".xlsx", ".ods" and ".csv" a workbook, ".rdml" an RDML file; nothing for
// any other.
std::optional<FileKind> file_kind(const std::string& path);

// The last analyses, workbooks and RDML files read, newest first, kept in the settings
// under "recent files" (one absolute path a line).
class RecentFiles {
  public:
    // The most files the list keeps.
    static constexpr int kMaxFiles = 10;
    static constexpr const char* setting_key = "recent files";

    // Takes the list kept in `settings`; every later change is written back there. An
    // unavailable record gives an empty list that is kept nowhere.
    explicit RecentFiles(SettingsStore& settings);

    const std::vector<std::string>& files() const { return files_; }
    // Puts `path` (made absolute) first; a path already listed moves up, and the oldest
    // falls off beyond kMaxFiles.
    void add(const std::string& path);
    // Takes `path` off the list (a file that has gone).
    void remove(const std::string& path);
    void clear();

  private:
    void save();

    SettingsStore& settings_;
    std::vector<std::string> files_;
};

// The caption of entry `index` (from 0) of "File > Recent": its number as the mnemonic
// up to 9, the file name and the folder it is in ("&1 plate1.rdml — /data/run2").
std::string recent_caption(int index, const std::string& path);

// The folder that the file dialogs of each kind last used, kept in the settings under
// "folder " and the kind ("folder rdml"). A dialog's kind is told by the first pattern of
// its filter ("RDML files (*.rdml)|*.rdml" is "rdml"; the workbook patterns are
// "workbook").
class LastFolders {
  public:
    explicit LastFolders(SettingsStore& settings) : settings_(settings) {}

    // The kind of the dialogs that show `filter`.
    static std::string kind_of(const std::string& filter);
    // The folder last used for that kind of dialog; empty when none is kept or it has gone.
    std::string folder(const std::string& filter) const;
    // Keeps the folder of `file` for that kind of dialog.
    void remember(const std::string& filter, const std::string& file);

  private:
    SettingsStore& settings_;
};

// Reads files named outside a dialog as if they were chosen in the dialog of their kind.
// The view registers a reader per kind; a reader takes all the files of its kind at once,
// in the order given (RDML files: the first may start a new table, the others add runs).
class FileReaders {
  public:
    using Reader = std::function<void(const std::vector<std::string>& files)>;
    void set_reader(FileKind kind, Reader reader) { readers_[kind] = std::move(reader); }

    // The message for files that no reader takes.
    static std::string not_read_message(const std::vector<std::string>& files);

    // Hands the files to the readers of their kinds, the kinds in the order of their first
    // file; files of no kind or of a kind without a reader are named in one message.
    void read(const std::vector<std::string>& files, UserInterface& ui) const;

  private:
    std::map<FileKind, Reader> readers_;
};

// An entry of "File > Recent" chosen: the file is read by `readers`, or, when it no
// longer exists, the user is told so and it leaves the list.
void read_recent(const std::string& path, RecentFiles& recent, const FileReaders& readers,
                 UserInterface& ui);

}  // namespace velmora
