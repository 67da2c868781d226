/*
 * Moves a handful of settings between the store and the dialog, and gives the rest of the program
 * typed values read from the same keys. Reading is lenient: text that is absent or malformed
 * becomes a default. Writing is strict: OKButtonClick runs problem() over the boxes first and
 * touches the store only when it reports nothing. Both directions use the same parsing helpers, so
 * a thread count or missing-value code accepted by the dialog is also accepted when read back.
 */
#include "app/settings_dialog.h"

#include <charconv>

#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/text_util.h"
#include "shell/settings_store.h"

namespace velmora {
namespace {

// The paper entries in the order of PaperChoice, and their stored values.
const char* const kPaperCaptions[] = {"as the locale", "A4", "Letter"};
// Indexed by the paper box's item when writing, and by fixed positions in paper_setting. The
// captions, these values and PaperChoice must therefore keep the same order and length.
const char* const kPaperValues[] = {"", "a4", "letter"};

// An unavailable store reads as empty text, so callers need no check of their own and fall back to
// their defaults.
std::string stored(const SettingsStore& settings, const char* key) {
    return settings.available() ? trim(settings.value(key)) : std::string();
}

// A whole number of threads from 1 to kMaxParallelThreads, else 0.
int thread_count(const std::string& text) {
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be consumed: "8x" stops at the x and gives 0. Empty text, a leading
    // blank or plus sign, and a number too large for int fail as well, while "-3" parses but fails
    // the range below.
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return count >= 1 && count <= kMaxParallelThreads ? count : 0;
}

// Only whether the text converts matters here; the value itself is dropped, and callers keep the
// text as typed.
bool is_number(const std::string& text) {
    double value = 0;
    return !text.empty() && try_text_to_float(text, value);
}

}  // namespace

int threads_setting(const SettingsStore& settings) {
    return thread_count(stored(settings, kThreadsKey));
}

std::string missing_code_setting(const SettingsStore& settings) {
    const std::string code = stored(settings, kMissingCodeKey);
    return is_number(code) ? code : std::string(kDefaultMissingCode);
}

// The comparison is exact, so any other stored text, even "A4" in capitals, means the locale's
// paper.
PaperChoice paper_setting(const SettingsStore& settings) {
    const std::string paper = stored(settings, kPaperKey);
    if (paper == kPaperValues[1]) return PaperChoice::a4;
    if (paper == kPaperValues[2]) return PaperChoice::letter;
    return PaperChoice::locale;
}

TSettingsForm::TSettingsForm(const SettingsStore& settings, OfficeCheck office_check)
    : office_check_(std::move(office_check)) {
    spreadsheet.set_items({SpreadsheetChoice::caption(SpreadsheetChoice::Kind::builtin),
                           SpreadsheetChoice::caption(SpreadsheetChoice::Kind::calc)});
    const bool calc =
        stored(settings, SpreadsheetChoice::setting_key) == SpreadsheetChoice::calc_value;
    // The items were set just above in the order built-in, Calc; chosen_spreadsheet relies on the
    // same positions.
    spreadsheet.choose(calc ? 1 : 0);
    office.text = stored(settings, kOfficeKey);
    const int count = threads_setting(settings);
    // A stored count that is not valid shows as an empty box, so the dialog does not open with a
    // thread count that OK would refuse.
    threads.text = count > 0 ? std::to_string(count) : std::string();
    missing_code.text = missing_code_setting(settings);
    update_check = update_check_setting(settings);
    paper.set_items({std::begin(kPaperCaptions), std::end(kPaperCaptions)});
    paper.choose(static_cast<int>(paper_setting(settings)));
}

SpreadsheetChoice::Kind TSettingsForm::chosen_spreadsheet() const {
    return spreadsheet.item_index() == 1 ? SpreadsheetChoice::Kind::calc
                                         : SpreadsheetChoice::Kind::builtin;
}

// Checks the boxes in a fixed order and stops at the first fault, so the user sees one message at
// a time. Blanks around a value are ignored in all three boxes.
std::string TSettingsForm::problem() const {
    const std::string address = trim(office.text);
    // An empty address needs no check, and without a check function any address passes.
    if (!address.empty() && office_check_) {
        const std::string refused = office_check_(address);
        if (!refused.empty()) return "\"Office pipe or port:\" " + refused;
    }
    const std::string count = trim(threads.text);
    // Zero from thread_count means "not valid", so "0" is refused like "abc", while an empty box
    // is allowed.
    if (!count.empty() && thread_count(count) == 0) {
        return "\"Threads:\" needs a whole number from 1 to " +
               std::to_string(kMaxParallelThreads) + ", or nothing for one per processor; \"" +
               count + "\" is none.";
    }
    // Unlike the other two boxes, this one may not be empty, because is_number refuses empty text.
    if (!is_number(trim(missing_code.text))) {
        return "\"Missing values:\" needs a number; \"" + missing_code.text + "\" is none.";
    }
    return {};
}

bool TSettingsForm::OKButtonClick(SettingsStore& settings, UserInterface& ui) const {
    const std::string refused = problem();
    if (!refused.empty()) {
        ui.message_box(MessageKind::warning, caption, refused);
        return false;
    }
    const bool calc = chosen_spreadsheet() == SpreadsheetChoice::Kind::calc;
    // With no item chosen the index is negative; it is raised to 0, the locale entry, before it
    // indexes kPaperValues.
    const int paper_index = std::max(0, paper.item_index());
    // The chain stops at the first write that fails: later settings are not attempted, and earlier
    // ones stay written. The texts are trimmed as in problem(), so what is stored is what was
    // checked.
    const bool written = settings.available() &&
                         settings.set_value(SpreadsheetChoice::setting_key,
                                            calc ? SpreadsheetChoice::calc_value
                                                 : SpreadsheetChoice::builtin_value) &&
                         settings.set_value(kOfficeKey, trim(office.text)) &&
                         settings.set_value(kThreadsKey, trim(threads.text)) &&
                         settings.set_value(kMissingCodeKey, trim(missing_code.text)) &&
                         settings.set_value(kUpdateCheckKey, update_check ? "on" : "off") &&
                         settings.set_value(kPaperKey, kPaperValues[paper_index]);
    if (!written) {
        ui.message_box(MessageKind::error, caption, "The settings could not be written.");
    }
    return written;
}

}  // namespace velmora
