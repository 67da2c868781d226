#include "app/control_state.h"

#include "engine/data_table.h"
#include "engine/text_util.h"

namespace velmora {

void ComboState::choose(int index) {
    if (index >= 0 && index < static_cast<int>(items.size())) {
        item_index = index;
        text = items[static_cast<size_t>(index)];
    } else {
        item_index = -1;
        text.clear();
    }
}

bool ComboState::choose_text(const std::string& wanted) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (equals_ignore_case(items[i], wanted)) {
            choose(static_cast<int>(i));
            return true;
        }
    }
    clear_choice();
    return false;
}

void ListState::set_lines(std::vector<std::string> new_lines) {
    lines = std::move(new_lines);
    select_none();
}

void ListState::update_lines(std::vector<std::string> new_lines) {
    std::vector<bool> kept(new_lines.size(), false);
    for (size_t i = 0; i < new_lines.size() && i < lines.size() && i < selected.size(); ++i) {
        if (new_lines[i] != lines[i]) break;
        kept[i] = selected[i];
    }
    lines = std::move(new_lines);
    selected = std::move(kept);
}

std::vector<int> ListState::selected_indices() const {
    std::vector<int> indices;
    for (size_t i = 0; i < selected.size() && i < lines.size(); ++i) {
        if (selected[i]) indices.push_back(static_cast<int>(i));
    }
    return indices;
}

void PageControlState::set_visible(int page, bool visible) {
    const int count = static_cast<int>(pages.size());
    if (page < 0 || page >= count) return;
    pages[static_cast<size_t>(page)].visible = visible;
    if (visible || page != active) return;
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
    int position = 0;
    for (int p = 0; p < page; ++p) {
        if (pages[static_cast<size_t>(p)].visible) ++position;
    }
    return position;
}

}  // namespace velmora
