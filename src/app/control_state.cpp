/*
 * Keeps drop-downs, lists and tabs consistent while their entries, selection and visibility
 * change. A drop-down stores only an index and derives its text from it, and a list keeps its
 * flags as long as its lines. Indices that name nothing become no choice, are skipped or give -1.
 */
#include "app/control_state.h"

#include "engine/data_table.h"
#include "engine/text_util.h"

namespace velmora {

const std::string& ComboState::text() const {
    // The result is a reference, so the empty text needs storage that outlives the call.
    static const std::string none;
    return index_ >= 0 ? items_[static_cast<size_t>(index_)] : none;
}

void ComboState::set_items(std::vector<std::string> items) {
    items_ = std::move(items);
    index_ = -1;
}

void ComboState::choose(int index) {
    index_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
}

bool ComboState::choose_text(const std::string& wanted) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (equals_ignore_case(items_[i], wanted)) {
            choose(static_cast<int>(i));
            return true;
        }
    }
    clear_choice();
    return false;
}

void ListState::set_lines(std::vector<std::string> new_lines) {
    lines_ = std::move(new_lines);
    select_none();
}

void ListState::update_lines(std::vector<std::string> new_lines) {
    std::vector<bool> kept(new_lines.size(), false);
    for (size_t i = 0; i < new_lines.size() && i < lines_.size(); ++i) {
        // Flags are matched by position, which holds only up to the first difference. When A, B, C
        // becomes A, C, only A keeps its flag, although C is still there.
        if (new_lines[i] != lines_[i]) break;
        kept[i] = selected_[i];
    }
    lines_ = std::move(new_lines);
    selected_ = std::move(kept);
}

void ListState::add_line(std::string line) {
    lines_.push_back(std::move(line));
    selected_.push_back(false);
}

void ListState::select(const std::vector<int>& indices) {
    select_none();
    for (int index : indices) {
        if (index < 0 || index >= static_cast<int>(lines_.size())) continue;
        selected_[static_cast<size_t>(index)] = true;
        if (!multi_select) break;
    }
}

std::vector<int> ListState::selected_indices() const {
    std::vector<int> indices;
    for (size_t i = 0; i < selected_.size(); ++i) {
        if (selected_[i]) indices.push_back(static_cast<int>(i));
    }
    return indices;
}

void PageControlState::set_visible(int page, bool visible) {
    const int count = static_cast<int>(pages.size());
    if (page < 0 || page >= count) return;
    pages[static_cast<size_t>(page)].visible = visible;
    if (visible || page != active) return;
    // If no other page is visible, both searches end without a hit and `active` keeps its value.
    for (int p = page + 1; p < count; ++p) {
        if (pages[static_cast<size_t>(p)].visible) {
            active = p;
            return;
        }
    }
    for (int p = page - 1; p >= 0; --p) {
        if (pages[static_cast<size_t>(p)].visible) {
            active = p;
            return;
        }
    }
}

void PageControlState::activate(int page) {
    if (page < 0 || page >= static_cast<int>(pages.size())) return;
    pages[static_cast<size_t>(page)].visible = true;
    active = page;
}

int PageControlState::visible_position(int page) const {
    if (page < 0 || page >= static_cast<int>(pages.size())) return -1;
    if (!pages[static_cast<size_t>(page)].visible) return -1;
    // With only page 0 hidden, page 3 has position 2.
    int position = 0;
    for (int p = 0; p < page; ++p) {
        if (pages[static_cast<size_t>(p)].visible) ++position;
    }
    return position;
}

}  // namespace velmora
