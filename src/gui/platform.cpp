/*
 * Connects the program to the desktop through Qt: settings, browser, icon, message and file
 * dialogs, the wait cursor, and long work with a progress window. Dialogs run inside a ModalScope,
 * which lifts the wait cursor while they are open and puts it back afterwards if work is still
 * marked busy. Long steps run on a worker thread while the window's thread keeps an event loop
 * going. Cancelling is cooperative: the window sets a flag, and the work sees it when it calls
 * processmessages(), which then throws StepCancelled.
 */
#include "gui/platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <thread>

#include "gui/control_drawing.h"
#include "gui/info_windows.h"

namespace velmora {
namespace {

// How long a step runs before its progress window shows.
constexpr int kProgressDelayMs = 500;

// Qt's file dialogs return an empty string on cancel; this turns it into nothing.
std::optional<std::string> chosen(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>("Orvik Research", "Velmora")) {}

QtSettingsStore::QtSettingsStore(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

bool QtSettingsStore::available() const {
    return settings_->status() == QSettings::NoError;
}

// A missing key gives an empty string, so callers cannot tell it from a key stored empty.
std::string QtSettingsStore::value(const std::string& key) const {
    return settings_->value(qs(key)).toString().toStdString();
}

// The sync writes the change out at once, so that the status asked afterwards covers this write
// and not just the change in memory.
bool QtSettingsStore::set_value(const std::string& key, const std::string& text) {
    if (!settings_->isWritable()) return false;
    settings_->setValue(qs(key), qs(text));
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

// True means that the desktop took the request, not that a page opened. An address without a
// scheme is completed by fromUserInput.
bool DesktopBrowser::open_url(const std::string& address) {
    return QDesktopServices::openUrl(QUrl::fromUserInput(qs(address)));
}

// For a program in /usr/bin this looks below /usr/share. The file is checked first, as otherwise
// the icon theme would never get its turn.
QIcon installed_window_icon(const QString& program_dir) {
    const QString installed =
        QDir(program_dir).filePath("../share/icons/hicolor/scalable/apps/velmora.svg");
    if (QFileInfo::exists(installed)) return QIcon(installed);
    return QIcon::fromTheme("velmora");
}

// Reads pairs of description and patterns separated by "|". "Tables|*.csv;*.txt" becomes "Tables
// (*.csv *.txt)", while "PNG picture (*.png)|*.png" keeps its description unchanged. A pair
// without a description is left out, and the entries are joined by ";;" as Qt expects.
QString qt_file_filter(const std::string& filter) {
    const QStringList parts = qs(filter).split('|');
    QStringList entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        if (description.isEmpty()) continue;
        // Qt takes the patterns from the parentheses of the description.
        if (!description.contains('(') && !patterns.isEmpty()) {
            description += " (" + QString(patterns).replace(';', ' ') + ")";
        }
        entries << description;
    }
    return entries.join(";;");
}

QtUserInterface::QtUserInterface(PictureWindows* pictures, QWidget* parent)
    : pictures_(pictures), parent_(parent) {}

// Takes back a wait cursor that is still set, as the override belongs to the application and would
// outlast this object.
QtUserInterface::~QtUserInterface() {
    reset_busy();
}

// A counter and not a flag, so that a dialog opened from another dialog does not bring the wait
// cursor back when it closes first.
QtUserInterface::ModalScope::ModalScope(QtUserInterface& ui) : ui_(ui) {
    ++ui_.lifted_;
    ui_.update_cursor();
}

QtUserInterface::ModalScope::~ModalScope() {
    --ui_.lifted_;
    ui_.update_cursor();
}

void QtUserInterface::showwarning(const std::string& title, const std::string& message,
                                  int helptopic) {
    ModalScope modal(*this);
    // The help callback goes into the dialog's constructor, before the dialog can be pointed to.
    // It therefore captures this pointer by reference, and the pointer is set before exec() lets
    // the user ask for help.
    Twarningdialog* shown = nullptr;
    Twarningdialog dialog(
        title, message, helptopic,
        [this, &shown](int topic) { show_help(topic, pictures_, shown); }, parent_);
    shown = &dialog;
    dialog.exec();
}

void QtUserInterface::message_box(MessageKind kind, const std::string& title,
                                  const std::string& text) {
    ModalScope modal(*this);
    QMessageBox::Icon icon = kind == MessageKind::error     ? QMessageBox::Critical
                             : kind == MessageKind::warning ? QMessageBox::Warning
                                                            : QMessageBox::Information;
    QMessageBox box(icon, qs(title), qs(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtUserInterface::ask_yes_no(const std::string& title, const std::string& text,
                                 DefaultAnswer default_answer) {
    ModalScope modal(*this);
    QMessageBox box(QMessageBox::Warning, qs(title), qs(text), QMessageBox::Yes | QMessageBox::No,
                    parent_);
    box.setDefaultButton(default_answer == DefaultAnswer::yes ? QMessageBox::Yes : QMessageBox::No);
    // Closing the box without an answer counts as no.
    return box.exec() == QMessageBox::Yes;
}

SaveChoice QtUserInterface::ask_save_changes(const std::string& title, const std::string& text) {
    ModalScope modal(*this);
    QMessageBox box(QMessageBox::Warning, qs(title), qs(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Save);
    // Escape and closing the box mean Cancel, which the default branch returns, so unsaved changes
    // are discarded only by an explicit choice.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return SaveChoice::save;
        case QMessageBox::Discard:
            return SaveChoice::discard;
        default:
            return SaveChoice::cancel;
    }
}

// On a worker thread this is the point where a step can be cancelled; work that never calls it
// runs to its end. On the window's thread it lets the window repaint, and user input stays queued
// for later.
void QtUserInterface::processmessages() {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // A step's work asks now and then; the window repaints on its own thread.
        if (cancel_requested_.load(std::memory_order_relaxed)) throw StepCancelled();
        return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool QtUserInterface::run_step(const std::string& caption, const std::function<void()>& work) {
    return run_off_thread(caption, work, true);
}

// The result is dropped because a write offers no Cancel; a failure still reaches the caller as an
// exception.
void QtUserInterface::run_write(const std::string& caption, const std::function<void()>& work) {
    run_off_thread(caption, work, false);
}

// Returns false if the step was cancelled, even when the request came after the work's last check
// and the work was completed. Other exceptions of the work are thrown again here, on the caller's
// thread.
bool QtUserInterface::run_off_thread(const std::string& caption, const std::function<void()>& work,
                                     bool cancellable) {
    // A step inside a running step, or one started off the window's thread, runs directly: there
    // is one progress window and one cancel flag, and a second event loop must not start on a
    // worker.
    if (!running_step_.empty() ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return true;
    }
    running_step_ = caption;
    cancel_requested_ = false;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The flag is set after the failure is stored and before the quit is posted. A waiter that
        // still reads false therefore has the quit ahead of it and cannot sleep for good.
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // First the window only repaints: no input reaches it, as in processmessages.
    QTimer::singleShot(kProgressDelayMs, &loop, &QEventLoop::quit);
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        // Then a modal progress window, which alone takes input, offers Cancel (a write
        // none).
        ModalScope modal(*this);
        // The range 0 to 0 makes the bar show activity without a percentage. An empty button text
        // leaves the button out.
        QProgressDialog progress(qs(caption), cancellable ? "Cancel" : QString(), 0, 0, parent_);
        progress.setObjectName("stepProgress");
        progress.setWindowTitle(qs(caption));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
            // Escape or closing the window cancels too; a write runs to its end.
            if (cancellable) {
                cancel_requested_ = true;
                progress.setLabelText("Cancelling…");
            }
            // The dialog hides itself when cancelled, so it is shown again until the work has
            // really stopped.
            progress.show();
        });
        progress.show();
        while (!done) loop.exec();
    }
    // The worker uses local variables of this function, the loop among them, so it must have ended
    // before they go.
    worker.join();
    running_step_.clear();
    const bool cancelled = cancel_requested_.exchange(false);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const StepCancelled&) {
            return false;
        }
    }
    return !cancelled;
}

// Calls may nest: after two calls with true it takes two with false to end the busy state. A
// surplus false is ignored, so the depth does not go below 0.
void QtUserInterface::set_busy(bool busy) {
    if (busy) {
        ++busy_depth_;
    } else if (busy_depth_ > 0) {
        --busy_depth_;
    }
    update_cursor();
}

void QtUserInterface::reset_busy() {
    busy_depth_ = 0;
    update_cursor();
}

// Qt stacks override cursors, so this sets or restores one only when the wanted state changes,
// which keeps at most one of them on the stack. At depth 2 an opening dialog removes the cursor
// and its closing sets it again.
void QtUserInterface::update_cursor() {
    const bool wanted = busy_depth_ > 0 && lifted_ == 0;
    if (wanted == cursor_shown_) return;
    cursor_shown_ = wanted;
    if (wanted) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

// A suggested name with a slash already names its place and is kept. Otherwise the folder last
// used with this filter goes in front: "a.png" and "/data" give "/data/a.png", and without a name
// the folder alone is returned.
QString QtUserInterface::start_path(const std::string& filter, const std::string& suggested) const {
    const QString name = qs(suggested);
    if (name.contains('/') || !folders_) return name;
    const QString folder = qs(folders_->folder(filter));
    if (folder.isEmpty()) return name;
    return name.isEmpty() ? folder : folder + "/" + name;
}

// The filter text is the key, so each kind of file has its own folder. start_path() must be given
// the same text to find it again.
void QtUserInterface::remember_folder(const std::string& filter, const std::string& file) {
    if (folders_ && !file.empty()) folders_->remember(filter, file);
}

std::optional<std::string> QtUserInterface::choose_open_file(const std::string& title,
                                                             const std::string& filter) {
    ModalScope modal(*this);
    std::optional<std::string> file = chosen(QFileDialog::getOpenFileName(
        parent_, qs(title), start_path(filter), qt_file_filter(filter)));
    if (file) remember_folder(filter, *file);
    return file;
}

std::vector<std::string> QtUserInterface::choose_open_files(const std::string& title,
                                                            const std::string& filter) {
    ModalScope modal(*this);
    const QStringList chosen_files = QFileDialog::getOpenFileNames(
        parent_, qs(title), start_path(filter), qt_file_filter(filter));
    std::vector<std::string> files;
    for (const QString& file : chosen_files) files.push_back(file.toStdString());
    // The first file stands for the whole selection. A cancelled dialog gives an empty list and
    // leaves the remembered folder alone.
    if (!files.empty()) remember_folder(filter, files.front());
    return files;
}

std::optional<std::string> QtUserInterface::choose_save_file(const std::string& title,
                                                             const std::string& filter,
                                                             const std::string& suggested) {
    ModalScope modal(*this);
    std::optional<std::string> file = chosen(QFileDialog::getSaveFileName(
        parent_, qs(title), start_path(filter, suggested), qt_file_filter(filter)));
    if (file) remember_folder(filter, *file);
    return file;
}

// Runs a dialog made elsewhere with the same cursor handling as the dialogs above.
int QtUserInterface::exec_modal(QDialog& dialog) {
    ModalScope modal(*this);
    return dialog.exec();
}

}  // namespace velmora
