#pragma once

#include <QDialog>
#include <QIcon>
#include <QSettings>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>

#include "app/recent_files.h"
#include "gui/picture_windows.h"
#include "messages/user_interface.h"
#include "shell/settings_store.h"

namespace velmora {

// The per-user record in the platform's settings store: under the organisation
// "Orvik Research" and the application "Velmora" (the registry key of the current user
// on Windows, a file in the user's configuration folder elsewhere).
class QtSettingsStore : public SettingsStore {
  public:
    QtSettingsStore();
    // A record kept in the given INI file instead.
    explicit QtSettingsStore(const QString& file);

    bool available() const override;
    std::string value(const std::string& key) const override;
    bool set_value(const std::string& key, const std::string& text) override;

  private:
    std::unique_ptr<QSettings> settings_;
};

// Opens web pages with the desktop's browser.
class DesktopBrowser : public WebBrowser {
  public:
    bool open_url(const std::string& address) override;
};

// The window's icon: the one installed with the program (share/icons/hicolor beside the
// program's folder `program_dir`), else the desktop theme's "velmora".
QIcon installed_window_icon(const QString& program_dir);

// Turns a filter of "Description (*.ext)|*.ext" pairs into the form of Qt's file
// dialogs ("Description (*.ext);;...").
QString qt_file_filter(const std::string& filter);

// The user interface of the window: real modal dialogs over `parent`.
class QtUserInterface : public UserInterface {
  public:
    explicit QtUserInterface(PictureWindows* pictures, QWidget* parent = nullptr);
    ~QtUserInterface() override;

    // The busy cursor was switched on more often than off.
    bool busy() const { return busy_depth_ > 0; }
    // Resets the busy cursor however often it was switched on.
    void reset_busy();

    void showwarning(const std::string& title, const std::string& message, int helptopic) override;
    void message_box(MessageKind kind, const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text,
                    DefaultAnswer default_answer = DefaultAnswer::yes) override;
    SaveChoice ask_save_changes(const std::string& title, const std::string& text) override;
    // Repaints and handles timers, but delivers no mouse or key input, so no handler
    // can start while a long operation is half way through changing the tables.
    void processmessages() override;
    // Runs the work on a thread of its own while the window repaints (no input reaches
    // it); after half a second a modal progress window with Cancel shows the caption.
    // A step started inside another runs where it is called.
    bool run_step(const std::string& caption, const std::function<void()>& work) override;
    // As run_step, with a progress window without Cancel.
    void run_write(const std::string& caption, const std::function<void()>& work) override;
    // The step that runs now, or empty: for the tests and the repaint measurement.
    const std::string& running_step() const { return running_step_; }
    // Switches on nest: the cursor stays busy until every switch-on was reset.
    void set_busy(bool busy) override;
    std::optional<std::string> choose_open_file(const std::string& title,
                                                const std::string& filter) override;
    std::optional<std::string> choose_save_file(const std::string& title, const std::string& filter,
                                                const std::string& suggested) override;
    std::vector<std::string> choose_open_files(const std::string& title,
                                               const std::string& filter) override;
    // The file dialogs start in the folder last used for their kind (told by the filter)
    // and keep the folder chosen; unset, they start in the current folder.
    void set_folders(LastFolders* folders) { folders_ = folders; }
    // Where a dialog of `filter` starts: `suggested` when it names a folder, else the
    // folder last used for the kind joined with `suggested`.
    QString start_path(const std::string& filter, const std::string& suggested = {}) const;
    // Keeps the folder of a file chosen in a dialog of `filter`.
    void remember_folder(const std::string& filter, const std::string& file);
    // Runs another dialog of the window modally, with the busy cursor lifted while it
    // waits for the user; returns its result code.
    int exec_modal(QDialog& dialog);

  private:
    // Runs the work of run_step and run_write; returns false when it was cancelled.
    bool run_off_thread(const std::string& caption, const std::function<void()>& work,
                        bool cancellable);
    // Lifts the busy cursor while a modal dialog waits for the user.
    class ModalScope {
      public:
        explicit ModalScope(QtUserInterface& ui);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

      private:
        QtUserInterface& ui_;
    };

    // Shows the busy cursor exactly when it is switched on and no dialog lifts it.
    void update_cursor();

    PictureWindows* pictures_;
    QWidget* parent_;
    LastFolders* folders_ = nullptr;
    int busy_depth_ = 0;
    int lifted_ = 0;
    bool cursor_shown_ = false;
    std::string running_step_;
    // Set from the progress window's Cancel, read by the step's thread.
    std::atomic<bool> cancel_requested_{false};
};

}  // namespace velmora
