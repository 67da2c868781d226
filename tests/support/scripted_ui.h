#pragma once

#include <deque>
#include <string>
#include <vector>

#include "messages/user_interface.h"

namespace velmora {

// A user interface that records every message in order and answers questions and file
// choices from queues. Used by the tests of every layer and by the command line.
class ScriptedUserInterface : public UserInterface {
  public:
    struct Event {
        std::string what;  // "warning", "message", "question", "open", "save"
        std::string title;
        std::string text;
        int helptopic = -1;
        MessageKind kind = MessageKind::information;
        // A Yes/No question: the button it preselects.
        DefaultAnswer default_answer = DefaultAnswer::yes;
    };

    void showwarning(const std::string& title, const std::string& message, int helptopic) override;
    void message_box(MessageKind kind, const std::string& title, const std::string& text) override;
    // Answers from `answers`; an empty queue answers Yes, or with the preselected button
    // when `enter_answers` is set.
    bool ask_yes_no(const std::string& title, const std::string& text,
                    DefaultAnswer default_answer = DefaultAnswer::yes) override;
    // Answers from `save_choices` (recorded as a "question"); an empty queue answers Cancel.
    SaveChoice ask_save_changes(const std::string& title, const std::string& text) override;
    void processmessages() override { ++pumped; }
    // Runs the work and records its caption in `steps`; for the step captioned
    // `cancelled_step` it answers as a user who pressed Cancel while the work ran.
    bool run_step(const std::string& caption, const std::function<void()>& work) override {
        steps.push_back(caption);
        work();
        return caption != cancelled_step;
    }
    // Runs the work and records its caption in `steps`.
    void run_write(const std::string& caption, const std::function<void()>& work) override {
        steps.push_back(caption);
        work();
    }
    void set_busy(bool busy) override;
    // Answer from `files`; an empty queue means the user cancelled.
    std::optional<std::string> choose_open_file(const std::string& title,
                                                const std::string& filter) override;
    std::optional<std::string> choose_save_file(const std::string& title, const std::string& filter,
                                                const std::string& suggested) override;
    // Answer from `file_lists`; an empty queue answers with the next of `files`, or
    // nothing when that is empty too.
    std::vector<std::string> choose_open_files(const std::string& title,
                                               const std::string& filter) override;

    std::vector<Event> events;
    std::deque<bool> answers;
    // Questions without a queued answer get their preselected button, as Enter gives.
    bool enter_answers = false;
    std::deque<SaveChoice> save_choices;
    std::deque<std::string> files;
    std::deque<std::vector<std::string>> file_lists;
    long pumped = 0;
    std::vector<std::string> steps;
    std::string cancelled_step;
    bool busy = false;   // the busy cursor is shown
    int busy_shown = 0;  // how often it was switched on
};

}  // namespace velmora
