#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rdml/rdml_archive.h"

namespace velmora {

// What the dialog `TChooseXMLForm` shows and which entry it returns. The window draws
// this state and forwards the user's actions; it stays open until `OpenButtonClick`
// accepts a choice.
class TChooseXMLForm {
  public:
    static constexpr const char* caption = "Choose file that contains qPCR data";
    static constexpr const char* explanation =
        "The expected 'rdml_data.xml' was not found, please choose the right qPCR data file";
    static constexpr const char* list_label = "XML-files present in archive: ";
    static constexpr const char* open_caption = "Open";

    // The entries of `zipcontentCB`; the first one is preselected.
    explicit TChooseXMLForm(std::vector<std::string> entries);

    const std::vector<std::string>& entries() const { return entries_; }
    // Index of the selected entry of `zipcontentCB`, -1 when its text matches none.
    int item_index() const { return item_index_; }
    const std::string& text() const { return text_; }

    // The user picked an entry of the drop-down list.
    void select(int index);
    // The user typed into the editable box: an entry of the same name (case ignored)
    // becomes the selection, any other text selects nothing.
    void edit_text(const std::string& text);
    // "Open": returns true, and records the choice, when an entry is selected; with an
    // empty choice the dialog stays open.
    bool OpenButtonClick();
    // The chosen position (list index plus one) once "Open" accepted, else nothing.
    std::optional<int> chosen_position() const { return chosen_; }

  private:
    std::vector<std::string> entries_;
    int item_index_ = -1;
    std::string text_;
    std::optional<int> chosen_;
};

// Runs the dialog modally over the given state until it closes. The window provides the
// real one; tests script it.
using RunChooseXmlForm = std::function<void(TChooseXMLForm&)>;

// The import's entry question answered through the dialog: shows `TChooseXMLForm` over
// the XML entries through `run` and gives the entry that "Open" accepted. Without a
// `run`, no question: the import takes the first XML entry.
ChooseXmlEntry choose_xml_with_form(RunChooseXmlForm run);

}  // namespace velmora
