#include "shell/new_version.h"

#include <utility>

namespace velmora {

TNewVersionWarning::TNewVersionWarning(std::string previous_version, std::string web_address)
    : previous_version_(std::move(previous_version)), web_address_(std::move(web_address)) {}

bool TNewVersionWarning::VisitSiteButtonClick(WebBrowser& browser) const {
    if (!visit_enabled()) return false;
    browser.open_url(web_address_);
    return true;
}

void CheckVersion(SettingsStore& settings, const ShowNewVersionWarning& show) {
    if (settings.available()) {
        std::string previous = settings.value(kVersionKey);
        if (previous != kProgramVersion && show) {
            TNewVersionWarning window(std::move(previous), settings.value(kWebPageKey));
            show(window);
        }
    }
    SaveVersionToRegistry(settings);
}

void SaveVersionToRegistry(SettingsStore& settings) {
    if (settings.available()) settings.set_value(kVersionKey, kProgramVersion);
}

}  // namespace velmora
