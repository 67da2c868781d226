/*
 * Holds the wording of the about box and the disclaimer, and builds the caption of a warning,
 * apart from any window code. The functions share no state and can be called in any order.
 */
#include "shell/info_texts.h"

#include <cctype>

namespace velmora {

AboutTexts about_texts() {
    AboutTexts texts;
    texts.credits = {
        "Velmora development team, Orvik Research",
        "Method: factor correction of between-session variation",
        "(Retrovirology 2006, 3:2; Biomol Detect Quantif 2015, 5:10-14).",
    };
    return texts;
}

std::string about_version_line(const std::string& version) {
    return "Version " + version;
}

const std::string& disclaimer_text() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and no call copies the text.
    static const std::string text =
        "This program performs factor correction to remove multiplicative between-run "
        "variation in qPCR experiments, as described in the publication of the method "
        "(Biomolecular Detection and Quantification 2015, 5:10-14).\n\n"
        "This version works on the results of multi-plate qPCR experiments read from Excel "
        "or from RDML files. Corrected target quantities (N0 corrected to r_N0) are exported "
        "by converting r_N0 to efficiency-corrected Cq values, based on the number-weighted "
        "PCR efficiency per target.\n\n"
        "By using this program you accept responsibility for its use and for the "
        "conclusions you draw from its results.";
    return text;
}

std::string warning_caption(const std::string& title) {
    std::string caption = title;
    // std::toupper is undefined for negative values, which a non-ASCII byte can be as a plain
    // char, hence the cast to unsigned char first.
    for (char& c : caption) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return caption;
}

}  // namespace velmora
