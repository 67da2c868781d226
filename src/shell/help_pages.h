#pragma once

#include <string>
#include <vector>

namespace velmora {

// The picture windows that a formula of the help window can open.
enum class PictureWindow { none, geom_def, geom_column };

// Hint of the formulas that open a picture window.
inline constexpr const char* kClickForExplanation = "click for explanation";

// One formula picture: rich text, its pop-up hint, and the picture window it opens.
struct HelpFormula {
    std::string html;
    std::string hint;
    PictureWindow opens = PictureWindow::none;
};

// A block of a help page: a paragraph of rich text, or (when `formulas` is not empty)
// a row of formula pictures shown side by side.
struct HelpBlock {
    std::string html;
    std::vector<HelpFormula> formulas;
};

// A page of the help window, or a sub-page of one.
struct HelpSubPage {
    std::string title;
    std::vector<HelpBlock> blocks;
};

struct HelpPage {
    std::string title;
    int topic = -1;  // the help topic that opens it; -1: reached only through its tab
    bool tab_visible = true;
    std::vector<HelpBlock> blocks;
    std::vector<HelpSubPage> sub_pages;
};

// The pages of the help window in tab order.
const std::vector<HelpPage>& help_pages();

// The help topics, named after the page each one opens.
namespace HelpTopic {
inline constexpr int none = -1;  // a warning without a Help button
inline constexpr int overview = 0;
inline constexpr int reference = 1;
inline constexpr int ratio_method = 2;
inline constexpr int max_likelihood = 3;
inline constexpr int practice = 4;
inline constexpr int limitations = 5;
inline constexpr int read_excel = 6;
inline constexpr int choose_session = 7;
inline constexpr int combining_conditions = 8;
inline constexpr int selection = 9;
inline constexpr int apply_also = 10;
inline constexpr int factors_history = 11;
inline constexpr int save_excel = 12;
inline constexpr int open_text = 13;
inline constexpr int save_text = 14;
inline constexpr int save_rdml = 15;
inline constexpr int read_rdml = 16;
inline constexpr int case_export = 17;
inline constexpr int pictures = 18;
inline constexpr int report = 19;
inline constexpr int calc_link = 20;
inline constexpr int curve_analysis = 21;
inline constexpr int saved_analysis = 22;
}  // namespace HelpTopic

// Position of the page that a help topic opens: the page of that topic, so topics 0 to 6
// open the page at that position and topics 7 to 15 the page one further on (past "read
// data from RDML"). A topic of no page opens the first page.
int help_page_for_topic(int topic);

// Rich text of the two picture windows that explain the geometric means.
const std::string& geom_def_html();
const std::string& geom_column_html();

}  // namespace velmora
