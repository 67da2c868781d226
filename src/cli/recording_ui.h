#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "messages/user_interface.h"

namespace velmora {

// A message shown to the user: its title and text.
struct ShownMessage {
    std::string title;
    std::string text;
};

// The command line's user interface: records every warning and message box in order
// (for the report) and prints each as "title: text" to the given stream (standard
// error). Nobody can answer a question in a batch run: questions are answered Yes and
// file choices are cancelled.
class RecordingUserInterface : public UserInterface {
  public:
    explicit RecordingUserInterface(std::ostream& err) : err_(err) {}

    void showwarning(const std::string& title, const std::string& message, int helptopic) override;
    void message_box(MessageKind kind, const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text,
                    DefaultAnswer default_answer = DefaultAnswer::yes) override;
    // A batch run keeps no workbooks of its own to lose: Discard.
    SaveChoice ask_save_changes(const std::string& title, const std::string& text) override;
    void processmessages() override {}
    void set_busy(bool) override {}
    std::optional<std::string> choose_open_file(const std::string& title,
                                                const std::string& filter) override;
    std::optional<std::string> choose_save_file(const std::string& title, const std::string& filter,
                                                const std::string& suggested) override;

    // Records and prints a message that did not come through the interface (a
    // conversion error that stopped the calculation).
    void record(const std::string& title, const std::string& text);

    const std::vector<ShownMessage>& messages() const { return messages_; }

  private:
    std::ostream& err_;
    std::vector<ShownMessage> messages_;
};

}  // namespace velmora
