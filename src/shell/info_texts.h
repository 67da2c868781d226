#pragma once

#include <string>
#include <vector>

namespace velmora {

// Texts of the about box.
struct AboutTexts {
    std::string caption = "About";
    std::string name = "Velmora";
    std::vector<std::string> purpose = {"removal of between-run variation",
                                        "in a multi-plate qPCR experiment."};
    std::vector<std::string> credits;
};
AboutTexts about_texts();
// The version line of the about box: "Version " + version.
std::string about_version_line(const std::string& version);

// Caption, text and button of the disclaimer.
inline constexpr const char* kDisclaimerCaption = "Disclaimer";
inline constexpr const char* kDisclaimerButton = "I agree";
const std::string& disclaimer_text();

// Caption of the help window.
inline constexpr const char* kHelpCaption = "Velmora HELP";

// Caption of the warning dialog: the title in capital letters.
std::string warning_caption(const std::string& title);

}  // namespace velmora
