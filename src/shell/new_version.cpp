/*
 * Decides whether the user is told of a changed version, and supplies the text and the visit
 * button of that window. CheckVersion takes the old version from the settings, records the current
 * one, and only then hands a TNewVersionWarning to the caller's show function.
 */
#include "shell/new_version.h"

#include <utility>

namespace velmora {

TNewVersionWarning::TNewVersionWarning(std::string previous_version, std::string web_address)
    : previous_version_(std::move(previous_version)), web_address_(std::move(web_address)) {}

std::vector<std::string> TNewVersionWarning::text_lines() const {
    std::vector<std::string> lines;
    if (previous_version_.empty()) {
        lines = {"Welcome to Velmora. This is the first time the program runs for you",
                 "on this computer."};
    } else {
        lines = {"A new version of the Velmora program was installed on your computer",
                 "since the last time you used the program."};
    }
    if (visit_enabled()) {
        lines.insert(lines.end(),
                     {"", "To see what has changed in this version, please visit the Velmora page",
                      "on our website."});
    }
    return lines;
}

bool TNewVersionWarning::VisitSiteButtonClick(WebBrowser& browser) const {
    if (!visit_enabled()) return false;
    browser.open_url(web_address_);
    return true;
}

void CheckVersion(SettingsStore& settings, const ShowNewVersionWarning& show) {
    if (!settings.available()) return;
    // Must be read before SaveVersionToRegistry overwrites the same key; read afterwards, the two
    // versions would match and the window would not show.
    std::string previous = settings.value(kVersionKey);
    // The version is recorded before the window shows: a record that cannot be written
    // would bring the window back at every start, so then there is no window either.
    const bool recorded = SaveVersionToRegistry(settings);
    // Any difference counts, so going back to an older version shows the window too. The version
    // is recorded even with the check off, so turning it on later does not announce an old update.
    if (previous != kProgramVersion && recorded && show && update_check_setting(settings)) {
        TNewVersionWarning window(std::move(previous), settings.value(kWebPageKey));
        show(window);
    }
}

bool update_check_setting(const SettingsStore& settings) {
    return !settings.available() || settings.value(kUpdateCheckKey) != "off";
}

bool SaveVersionToRegistry(SettingsStore& settings) {
    return settings.available() && settings.set_value(kVersionKey, kProgramVersion);
}

}  // namespace velmora
