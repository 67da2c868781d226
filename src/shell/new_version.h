#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/settings_store.h"
#include "version.h"

namespace velmora {

// The program's version, from the build, shown in the update window, the about box and
// the saved results as the manual pages show it.
inline constexpr const char* kProgramVersion = VELMORA_VERSION;

// Keys of the per-user record: the version that last ran, and the address of the
// program's web page (no address: no visit button).
inline constexpr const char* kVersionKey = "version";
inline constexpr const char* kWebPageKey = "webpage";
// Whether the start compares the versions at all: "off" turns the update window off.
inline constexpr const char* kUpdateCheckKey = "update check";

// Whether the update check runs at start: on unless the settings say "off".
bool update_check_setting(const SettingsStore& settings);

// The window "Updated version was detected": its texts and the visit button.
class TNewVersionWarning {
  public:
    TNewVersionWarning(std::string previous_version, std::string web_address);

    const std::string caption = "Updated version was detected";
    const std::string title = "Velmora";
    const std::string previous_caption = "Previous version:";
    const std::string current_caption = "Current version:";
    // Label texts: newversionlab, versionlab.
    const std::string& newversionlab() const { return previous_version_; }
    const std::string versionlab = kProgramVersion;
    // The window's text: on a first start (no version was recorded) a welcome, else that a
    // new version was installed; the paragraph that points to the program's page only
    // when an address is configured. An empty line separates the paragraphs.
    std::vector<std::string> text_lines() const;
    const std::string visit_caption = "Visit the Velmora page";

    // The visit button is shown only when an address is configured.
    bool visit_enabled() const { return !web_address_.empty(); }
    // Opens the web page; true when the window is to close (a page was asked for).
    bool VisitSiteButtonClick(WebBrowser& browser) const;

  private:
    std::string previous_version_;
    std::string web_address_;
};

// Shows the update window modally; supplied by the window layer.
using ShowNewVersionWarning = std::function<void(const TNewVersionWarning&)>;

// Compares the stored version with this program's version and records this version;
// when they differed (also when none was stored) and the record could be written, shows
// the update window once. A record that cannot be opened or written, or an update check
// turned off: no window.
void CheckVersion(SettingsStore& settings, const ShowNewVersionWarning& show);
// Records this program's version when the record can be opened; true when it was written.
bool SaveVersionToRegistry(SettingsStore& settings);

}  // namespace velmora
