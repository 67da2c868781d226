#pragma once

#include <string>
#include <vector>

namespace velmora {

// What a view draws for a button, label, panel or check box: visibility, enabled
// state and the caption.
struct ControlState {
    bool visible = true;
    bool enabled = true;
    std::string caption;
};

// A one-line text box. `text` is what the box shows; the view reports edits back.
struct TextBoxState {
    bool visible = true;
    bool enabled = true;
    bool read_only = false;
    std::string text;
};

// A drop-down restricted to its entries: the entries, the chosen one (-1: none) and the
// text it shows, which is always the chosen entry's text (empty when none is chosen).
class ComboState {
  public:
    bool visible = true;
    bool enabled = true;

    const std::vector<std::string>& items() const { return items_; }
    int item_index() const { return index_; }
    // The chosen entry's text, empty when nothing is chosen.
    const std::string& text() const;

    // Replaces the entries; nothing is chosen.
    void set_items(std::vector<std::string> items);
    // Chooses entry `index`; an index outside the entries shows no choice.
    void choose(int index);
    // Shows no choice.
    void clear_choice() { choose(-1); }
    // Chooses the first entry equal to `text` ignoring case; no choice when absent.
    // Returns whether an entry was found.
    bool choose_text(const std::string& text);

  private:
    std::vector<std::string> items_;
    int index_ = -1;
};

// A list box: its lines and one selection flag per line; single-select lists hold at most
// one selected line.
class ListState {
  public:
    bool visible = true;
    bool enabled = true;
    bool multi_select = false;

    const std::vector<std::string>& lines() const { return lines_; }
    // One flag per line.
    const std::vector<bool>& selected() const { return selected_; }

    // Replaces the lines and drops the selection.
    void set_lines(std::vector<std::string> new_lines);
    // Replaces the lines after lines were appended or removed: the lines in front that
    // stay the same keep their selection, every other line is not selected.
    void update_lines(std::vector<std::string> new_lines);
    // Adds a line at the end, not selected.
    void add_line(std::string line);
    void select_none() { selected_.assign(lines_.size(), false); }
    // Selects exactly the lines `indices` (indices that name no line are left out; a
    // single-select list keeps the first one only).
    void select(const std::vector<int>& indices);
    // Indices of the selected lines, in list order.
    std::vector<int> selected_indices() const;

  private:
    std::vector<std::string> lines_;
    std::vector<bool> selected_;
};

// A radio group: caption and items. The chosen item is what the presenter reads from
// its model.
struct RadioState {
    bool visible = true;
    bool enabled = true;
    std::string caption;
    std::vector<std::string> items;
};

// One page (tab) of a page control. Hidden pages keep their index.
struct PageState {
    std::string caption;
    bool visible = true;
};

// A page control: its pages in tab order and the page shown (an index into `pages`).
struct PageControlState {
    std::vector<PageState> pages;
    int active = 0;

    // Shows or hides a page. Hiding the page shown moves the control to the next
    // visible page (or the previous one when none follows), as a tab control does.
    void set_visible(int page, bool visible);
    // Makes `page` the page shown; it becomes visible when it was hidden.
    void activate(int page);
    // Position of `page` among the visible tabs (-1 when it is hidden).
    int visible_position(int page) const;
};

// A menu item: caption with its accelerator mark, visibility and enabled state.
struct MenuItemState {
    std::string caption;
    bool visible = true;
    bool enabled = true;
};

}  // namespace velmora
