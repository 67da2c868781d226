/*
 * Answers for the user when there is nobody to ask. Both kinds of message end in record(), which
 * keeps them in memory and prints them at once, while a question gets a fixed reply and is neither
 * stored nor printed.
 */
#include "cli/recording_ui.h"

namespace velmora {

void RecordingUserInterface::record(const std::string& title, const std::string& text) {
    // The title is stored as it came in; the trimming below affects the printed line alone.
    messages_.push_back({title, text});
    // Some titles end in ": " already.
    std::string shown = title;
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == ':')) shown.pop_back();
    // A title "Error: " prints as "Error: text", without a doubled colon; a title of blanks and
    // colons only leaves ": text".
    err_ << shown << ": " << text << '\n';
}

void RecordingUserInterface::showwarning(const std::string& title, const std::string& message,
                                         int) {
    record(title, message);
}

void RecordingUserInterface::message_box(MessageKind, const std::string& title,
                                         const std::string& text) {
    record(title, text);
}

bool RecordingUserInterface::ask_yes_no(const std::string&, const std::string&, DefaultAnswer) {
    return true;
}

SaveChoice RecordingUserInterface::ask_save_changes(const std::string&, const std::string&) {
    return SaveChoice::discard;
}

std::optional<std::string> RecordingUserInterface::choose_open_file(const std::string&,
                                                                    const std::string&) {
    return std::nullopt;
}

std::optional<std::string> RecordingUserInterface::choose_save_file(const std::string&,
                                                                    const std::string&,
                                                                    const std::string&) {
    return std::nullopt;
}

}  // namespace velmora
