/*
 * Holds the state of the file choice apart from any window. select and edit_text keep the index
 * and the text in step, and OpenButtonClick turns a valid index into the recorded position.
 */
#include "rdml/choose_xml_dialog.h"

#include <utility>

#include "engine/data_table.h"
#include "engine/text_util.h"

namespace velmora {

TChooseXMLForm::TChooseXMLForm(std::vector<std::string> entries) : entries_(std::move(entries)) {
    if (!entries_.empty()) select(0);
}

void TChooseXMLForm::select(int index) {
    // Any index outside the list, such as -1, clears both the selection and the text.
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
    // Cleared before the search, so that text matching no entry drops the earlier selection; the
    // first match wins.
    item_index_ = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (equals_ignore_case(entries_[i], text)) {
            item_index_ = static_cast<int>(i);
            break;
        }
    }
}

bool TChooseXMLForm::OpenButtonClick() {
    // Index 1 gives position 2, and no selection (-1) gives 0, which is refused.
    const int position = item_index_ + 1;
    if (position == 0) return false;
    chosen_ = position;
    return true;
}

}  // namespace velmora
