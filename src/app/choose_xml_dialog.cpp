/*
 * Keeps the selection of the archive-entry dialog and turns an accepted choice into the zero-based
 * index that the import asks for. The window changes the selection through select and edit_text;
 * OpenButtonClick then records it as a one-based position, and choose_xml_with_form subtracts one
 * again.
 */
#include "app/choose_xml_dialog.h"

#include <utility>

#include "engine/text_util.h"

namespace velmora {

TChooseXMLForm::TChooseXMLForm(std::vector<std::string> entries) : entries_(std::move(entries)) {
    if (!entries_.empty()) select(0);
}

void TChooseXMLForm::select(int index) {
    if (index >= 0 && index < static_cast<int>(entries_.size())) {
        item_index_ = index;
        text_ = entries_[static_cast<size_t>(index)];
    } else {
        item_index_ = -1;
        text_.clear();
    }
}

void TChooseXMLForm::edit_text(const std::string& text) {
    text_ = text;
    item_index_ = -1;
    // The first match wins, so of two entries that differ only in case, the typed text always
    // selects the earlier one.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (equals_ignore_case(entries_[i], text)) {
            item_index_ = static_cast<int>(i);
            break;
        }
    }
}

bool TChooseXMLForm::OpenButtonClick() {
    const int position = item_index_ + 1;
    if (position == 0) return false;
    chosen_ = position;
    return true;
}

ChooseXmlEntry choose_xml_with_form(RunChooseXmlForm run) {
    if (!run) return nullptr;
    return [run = std::move(run)](const std::vector<std::string>& xml_names) {
        TChooseXMLForm form(xml_names);
        run(form);
        const std::optional<int> position = form.chosen_position();
        return position ? std::optional<size_t>(static_cast<size_t>(*position - 1)) : std::nullopt;
    };
}

}  // namespace velmora
