#include "gui/platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "gui/control_drawing.h"
#include "gui/info_windows.h"

namespace velmora {
namespace {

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

std::string QtSettingsStore::value(const std::string& key) const {
    return settings_->value(qs(key)).toString().toStdString();
}

bool QtSettingsStore::set_value(const std::string& key, const std::string& text) {
    if (!settings_->isWritable()) return false;
    settings_->setValue(qs(key), qs(text));
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

bool DesktopBrowser::open_url(const std::string& address) {
    return QDesktopServices::openUrl(QUrl::fromUserInput(qs(address)));
}

QIcon installed_window_icon(const QString& program_dir) {
    const QString installed =
        QDir(program_dir).filePath("../share/icons/hicolor/scalable/apps/velmora.svg");
    if (QFileInfo::exists(installed)) return QIcon(installed);
    return QIcon::fromTheme("velmora");
}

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

QtUserInterface::~QtUserInterface() {
    reset_busy();
}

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
    return box.exec() == QMessageBox::Yes;
}

SaveChoice QtUserInterface::ask_save_changes(const std::string& title, const std::string& text) {
    ModalScope modal(*this);
    QMessageBox box(QMessageBox::Warning, qs(title), qs(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Save);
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

void QtUserInterface::processmessages() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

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

std::optional<std::string> QtUserInterface::choose_open_file(const std::string& title,
                                                             const std::string& filter) {
    ModalScope modal(*this);
    return chosen(
        QFileDialog::getOpenFileName(parent_, qs(title), QString(), qt_file_filter(filter)));
}

std::optional<std::string> QtUserInterface::choose_save_file(const std::string& title,
                                                             const std::string& filter,
                                                             const std::string& suggested) {
    ModalScope modal(*this);
    return chosen(
        QFileDialog::getSaveFileName(parent_, qs(title), qs(suggested), qt_file_filter(filter)));
}

int QtUserInterface::exec_modal(QDialog& dialog) {
    ModalScope modal(*this);
    return dialog.exec();
}

}  // namespace velmora
