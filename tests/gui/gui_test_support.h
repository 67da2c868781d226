#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

#include "shell/settings_store.h"

namespace velmora::testing {

// Closes every modal window that opens while it lives, after letting `inspect` look
// at it (and perhaps answer it), and remembers the window titles in order.
class ModalWatcher {
  public:
    explicit ModalWatcher(std::function<void(QWidget*)> inspect = {})
        : inspect_(std::move(inspect)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { close_modal(); });
        timer_.start();
    }

    std::vector<QString> titles;

  private:
    void close_modal() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_) return;
        // A dialog is inspected once it is the active window, so that its focus is real;
        // on a loaded machine activation can lag behind the dialog's showing.
        if (QApplication::activeWindow() != modal && ++waited_ < 100) {
            modal->activateWindow();
            return;
        }
        waited_ = 0;
        last_ = modal;
        titles.push_back(modal->windowTitle());
        if (inspect_) inspect_(modal);
        // `inspect` may have answered the window itself.
        if (!modal->isVisible()) {
            last_ = nullptr;
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        last_ = nullptr;
    }

    std::function<void(QWidget*)> inspect_;
    QTimer timer_;
    QWidget* last_ = nullptr;
    int waited_ = 0;  // ticks spent waiting for the modal window's activation
};

// Records the pages it was asked to open.
class RecordingBrowser : public WebBrowser {
  public:
    bool open_url(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

// The child of `parent` of that type and object name; a test failure when there is none.
template <typename T>
T* in(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Chooses the entry `text` of the drop-down `combo` of `window` as the user does.
inline void choose(QWidget* window, const char* combo, const QString& text) {
    auto* box = window->findChild<QComboBox*>(combo);
    ASSERT_NE(box, nullptr) << combo;
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace velmora::testing
