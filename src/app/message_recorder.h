/*
 * Decorates a UserInterface so that the boxes shown during an operation can be read back
 * afterwards. The two calls that show a text append to `messages` and then forward; questions,
 * file choices, steps and the busy state are only forwarded, with the inner answer returned
 * unchanged.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "messages/user_interface.h"

namespace velmora {

// Passes everything on to another user interface and remembers the title and text of
// every warning and message box shown through it, in order.
class MessageRecorder : public UserInterface {
  public:
    // Keeps a reference only, so `inner` must outlive the recorder.
    explicit MessageRecorder(UserInterface& inner) : inner_(inner) {}

    void showwarning(const std::string& title, const std::string& message, int helptopic) override {
        // Stored before forwarding, so the entry exists even if the inner call throws. The help
        // topic is not kept.
        messages.emplace_back(title, message);
        inner_.showwarning(title, message, helptopic);
    }
    // The kind is forwarded but not stored: an entry from here looks the same as one from
    // showwarning.
    void message_box(MessageKind kind, const std::string& title, const std::string& text) override {
        messages.emplace_back(title, text);
        inner_.message_box(kind, title, text);
    }
    bool ask_yes_no(const std::string& title, const std::string& text,
                    DefaultAnswer default_answer = DefaultAnswer::yes) override {
        return inner_.ask_yes_no(title, text, default_answer);
    }
    SaveChoice ask_save_changes(const std::string& title, const std::string& text) override {
        return inner_.ask_save_changes(title, text);
    }
    void processmessages() override { inner_.processmessages(); }
    // A box that `work` shows is recorded only if `work` shows it through this recorder, not
    // through the inner interface.
    bool run_step(const std::string& caption, const std::function<void()>& work) override {
        return inner_.run_step(caption, work);
    }
    void run_write(const std::string& caption, const std::function<void()>& work) override {
        inner_.run_write(caption, work);
    }
    void set_busy(bool busy) override { inner_.set_busy(busy); }
    std::optional<std::string> choose_open_file(const std::string& title,
                                                const std::string& filter) override {
        return inner_.choose_open_file(title, filter);
    }
    std::optional<std::string> choose_save_file(const std::string& title, const std::string& filter,
                                                const std::string& suggested) override {
        return inner_.choose_save_file(title, filter, suggested);
    }
    std::vector<std::string> choose_open_files(const std::string& title,
                                               const std::string& filter) override {
        return inner_.choose_open_files(title, filter);
    }

    // Never emptied here, and repeated boxes stay as separate entries.
    std::vector<std::pair<std::string, std::string>> messages;

  private:
    UserInterface& inner_;
};

}  // namespace velmora
