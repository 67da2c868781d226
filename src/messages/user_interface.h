#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// Kinds of plain message boxes.
enum class MessageKind { information, warning, error };

// The button a question preselects: the answer that Enter gives.
enum class DefaultAnswer { yes, no };

// The answer to a question about unsaved changes.
enum class SaveChoice { save, discard, cancel };

// Thrown out of a step's work (from processmessages) once the user has cancelled it.
class StepCancelled : public std::runtime_error {
  public:
    StepCancelled() : std::runtime_error("cancelled") {}
};

// Everything that talks to the user goes through this interface: the window implements
// it with modal dialogs, the command line with standard error, the tests with a script.
class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // The modal warning dialog: title (shown in capitals), message, help topic (-1: no Help).
    virtual void showwarning(const std::string& title, const std::string& message,
                             int helptopic) = 0;
    // A plain message box with an OK button.
    virtual void message_box(MessageKind kind, const std::string& title,
                             const std::string& text) = 0;
    // A question with the buttons Yes and No, `default_answer` preselected; true for Yes.
    virtual bool ask_yes_no(const std::string& title, const std::string& text,
                            DefaultAnswer default_answer = DefaultAnswer::yes) = 0;
    // A question about unsaved changes with the buttons Save, Discard and Cancel.
    virtual SaveChoice ask_save_changes(const std::string& title, const std::string& text) = 0;
    // Lets the window repaint during a long operation. Called from a step's work (see
    // run_step), it throws StepCancelled once the user has cancelled the step.
    virtual void processmessages() = 0;
    // Runs `work`, one step of a long operation that asks and tells the user nothing and
    // changes nothing the window shows (it works on copies that the caller takes over
    // afterwards). The window runs it off its own thread and repaints meanwhile; a step
    // that lasts more than half a second shows `caption` with a Cancel button. Returns
    // false when the user cancelled: the caller then drops what the work made, so every
    // table stays as it was. An exception of `work` is rethrown here.
    virtual bool run_step(const std::string& caption, const std::function<void()>& work) {
        (void)caption;
        work();
        return true;
    }
    // The same for a write that cannot be taken back half way (a file replaced at its
    // end): shown without Cancel, and it always runs to its end.
    virtual void run_write(const std::string& caption, const std::function<void()>& work) {
        (void)caption;
        work();
    }
    // Shows (true) or resets (false) the busy cursor.
    virtual void set_busy(bool busy) = 0;
    // A file to open or to save, or nothing when the user cancels. The filter lists
    // patterns as "Description (*.ext)|*.ext".
    virtual std::optional<std::string> choose_open_file(const std::string& title,
                                                        const std::string& filter) = 0;
    virtual std::optional<std::string> choose_save_file(const std::string& title,
                                                        const std::string& filter,
                                                        const std::string& suggested) = 0;
    // Several files to open at once, in the order chosen; empty when the user cancels.
    // An interface that can choose only one asks choose_open_file.
    virtual std::vector<std::string> choose_open_files(const std::string& title,
                                                       const std::string& filter) {
        std::optional<std::string> file = choose_open_file(title, filter);
        if (!file) return {};
        return {std::move(*file)};
    }
};

// Shows the busy cursor for its life and resets it on every path.
class BusyCursor {
  public:
    explicit BusyCursor(UserInterface& ui) : ui_(ui) { ui_.set_busy(true); }
    ~BusyCursor() { reset(); }
    // Resets the cursor before the end of the scope; later calls do nothing.
    void reset() {
        if (shown_) ui_.set_busy(false);
        shown_ = false;
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    UserInterface& ui_;
    bool shown_ = true;
};

}  // namespace velmora
