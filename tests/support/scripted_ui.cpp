/*
 * Stands in for a user: dialogs are logged in `events` and answered from queues that the caller
 * fills beforehand. Answers leave from the front, so they must be queued in the order in which the
 * dialogs will appear. Choosing a file to open and one to save draw on the same `files` queue, so
 * their order matters across both kinds.
 */
#include "support/scripted_ui.h"

namespace velmora {

void ScriptedUserInterface::showwarning(const std::string& title, const std::string& message,
                                        int helptopic) {
    events.push_back({"warning", title, message, helptopic, MessageKind::warning});
}

void ScriptedUserInterface::message_box(MessageKind kind, const std::string& title,
                                        const std::string& text) {
    events.push_back({"message", title, text, -1, kind});
}

bool ScriptedUserInterface::ask_yes_no(const std::string& title, const std::string& text,
                                       DefaultAnswer default_answer) {
    // Recorded before the answer is looked up, so a question with an empty queue still shows in
    // the log.
    events.push_back({"question", title, text, -1, MessageKind::information, default_answer});
    // With `enter_answers` set, a question that preselects No returns false; without it the same
    // question returns true.
    if (answers.empty()) return !enter_answers || default_answer == DefaultAnswer::yes;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

SaveChoice ScriptedUserInterface::ask_save_changes(const std::string& title,
                                                   const std::string& text) {
    events.push_back({"question", title, text, -1, MessageKind::warning});
    if (save_choices.empty()) return SaveChoice::cancel;
    const SaveChoice choice = save_choices.front();
    save_choices.pop_front();
    return choice;
}

void ScriptedUserInterface::set_busy(bool on) {
    // Only a change from off to on counts: on, on, off, on adds 2.
    if (on && !busy) ++busy_shown;
    busy = on;
}

std::optional<std::string> ScriptedUserInterface::choose_open_file(const std::string& title,
                                                                   const std::string& filter) {
    events.push_back({"open", title, filter, -1, MessageKind::information});
    if (files.empty()) return std::nullopt;
    std::string file = files.front();
    files.pop_front();
    return file;
}

std::optional<std::string> ScriptedUserInterface::choose_save_file(const std::string& title,
                                                                   const std::string& filter,
                                                                   const std::string& suggested) {
    // Filter and suggested name share the text field: "*.csv" and "a.csv" are logged as
    // "*.csv|a.csv".
    events.push_back({"save", title, filter + "|" + suggested, -1, MessageKind::information});
    if (files.empty()) return std::nullopt;
    std::string file = files.front();
    files.pop_front();
    return file;
}

std::vector<std::string> ScriptedUserInterface::choose_open_files(const std::string& title,
                                                                  const std::string& filter) {
    // The fallback is taken before the event is recorded, so this function adds no entry of its
    // own then.
    if (file_lists.empty()) return UserInterface::choose_open_files(title, filter);
    events.push_back({"open", title, filter, -1, MessageKind::information});
    // The list is moved out first, since pop_front destroys the element.
    std::vector<std::string> chosen = std::move(file_lists.front());
    file_lists.pop_front();
    return chosen;
}

}  // namespace velmora
