/*
 * Follows a program start through CheckVersion, which compares the recorded version with the
 * running one, hands a TNewVersionWarning to the callback when they differ and the record can be
 * written, and records the running version. MemorySettings holds the record in memory and can be
 * made unavailable or read-only; RecordingBrowser notes what the visit button opens. The
 * parameterised test runs each kind of start twice, since the second must stay silent. The others
 * cover the switched-off check, the window's texts and button, and saving on its own.
 */
#include "shell/new_version.h"

#include <gtest/gtest.h>

#include <optional>

namespace velmora {
namespace {

// Records the addresses it was asked to open.
class RecordingBrowser : public WebBrowser {
  public:
    bool open_url(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

struct StartCase {
    const char* name;
    std::optional<std::string> stored;  // nothing: no value recorded yet
    bool unavailable;
    bool read_only;
    bool window_expected;
    std::string previous_shown;
    std::string stored_after;
};

class VersionCheckTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(VersionCheckTest, ShowsTheWindowOnceAndRecordsTheVersion) {
    const StartCase& c = GetParam();
    MemorySettings settings;
    settings.unavailable = c.unavailable;
    settings.read_only = c.read_only;
    // A missing key and an empty value are different starts, so the key is set only when the case
    // has a value. Both must show the window with an empty previous version.
    if (c.stored) settings.values[kVersionKey] = *c.stored;

    int shown = 0;
    std::string previous;
    // The callback is the only sign of a window. When it is not called, previous stays empty just
    // as on a first start, which is why the calls are counted as well.
    CheckVersion(settings, [&](const TNewVersionWarning& w) {
        ++shown;
        previous = w.newversionlab();
    });
    EXPECT_EQ(shown, c.window_expected ? 1 : 0);
    EXPECT_EQ(previous, c.previous_shown);
    auto found = settings.values.find(kVersionKey);
    // Without a writable record the settings must stay as the case put them: "2019.1" for
    // record_read_only, and no key, read here as an empty text, for record_unavailable.
    if (c.unavailable || c.read_only) {
        EXPECT_EQ(found == settings.values.end() ? std::string() : found->second,
                  c.stored.value_or(""));
    } else {
        ASSERT_NE(found, settings.values.end());
        EXPECT_EQ(found->second, c.stored_after);
    }

    // The next start passes silently once the version was recorded.
    shown = 0;
    // Runs on the settings the first call left behind. The two cases without a writable record are
    // silent for another reason: they show no window at all.
    CheckVersion(settings, [&](const TNewVersionWarning&) { ++shown; });
    EXPECT_EQ(shown, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, VersionCheckTest,
    ::testing::Values(StartCase{"first_start", std::nullopt, false, false, true, "", "2020.0"},
                      StartCase{"older_version", "2019.1", false, false, true, "2019.1", "2020.0"},
                      StartCase{"empty_value", "", false, false, true, "", "2020.0"},
                      StartCase{"same_version", "2020.0", false, false, false, "", "2020.0"},
                      StartCase{"record_unavailable", std::nullopt, true, false, false, "", ""},
                      // A record that cannot be written would bring the window at every start.
                      StartCase{"record_read_only", "2019.1", false, true, false, "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(VersionCheckOff, RecordsTheVersionWithoutAWindow) {
    MemorySettings settings;
    settings.values[kVersionKey] = "2019.1";
    settings.values[kUpdateCheckKey] = "off";
    int shown = 0;
    CheckVersion(settings, [&](const TNewVersionWarning&) { ++shown; });
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(settings.values[kVersionKey], kProgramVersion);
    // Turned on again, the next new version shows its window.
    settings.values[kUpdateCheckKey] = "on";
    // The first call has already recorded the running version, so the older one is put back;
    // otherwise nothing would be new and no window would come.
    settings.values[kVersionKey] = "2019.1";
    CheckVersion(settings, [&](const TNewVersionWarning&) { ++shown; });
    EXPECT_EQ(shown, 1);
}

TEST(NewVersionWarningTest, ShowsTheCurrentVersionAndTexts) {
    MemorySettings settings;
    settings.values[kVersionKey] = "2018.2";
    std::optional<TNewVersionWarning> seen;
    // Keeps a copy of the window, so the checks after the call do not depend on how long the
    // callback's reference lives.
    CheckVersion(settings, [&](const TNewVersionWarning& w) { seen.emplace(w); });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->caption, "Updated version was detected");
    // Despite its name, newversionlab() gives the version recorded before, here 2018.2, while
    // versionlab holds the running one.
    EXPECT_EQ(seen->newversionlab(), "2018.2");
    EXPECT_EQ(seen->versionlab, "2020.0");
    EXPECT_EQ(seen->text_lines(),
              (std::vector<std::string>{
                  "A new version of the Velmora program was installed on your computer",
                  "since the last time you used the program."}));
}

// A first start welcomes; the page is pointed to only when an address is known.
TEST(NewVersionWarningTest, TheTextFitsTheStartAndTheKnownPage) {
    const struct {
        const char* previous;
        const char* address;
        const char* first_line;
        size_t lines;
    } cases[] = {
        {"", "", "Welcome to Velmora. This is the first time the program runs for you", 2},
        {"", "https://example.org/velmora",
         "Welcome to Velmora. This is the first time the program runs for you", 5},
        {"2019.1", "", "A new version of the Velmora program was installed on your computer", 2},
        {"2019.1", "https://example.org/velmora",
         "A new version of the Velmora program was installed on your computer", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.previous) + " / " + c.address);
        const TNewVersionWarning window(c.previous, c.address);
        const std::vector<std::string> lines = window.text_lines();
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0], c.first_line);
        if (c.lines == 5) {
            // With position 0, rfind matches at the start of the line only. An address adds three
            // lines to the two fixed ones, and the fourth line is the one that points to the page.
            EXPECT_EQ(lines[3].rfind("To see what has changed", 0), 0u);
        }
        EXPECT_EQ(window.visit_caption, "Visit the Velmora page");
    }
}

TEST(NewVersionWarningTest, VisitButtonOpensTheConfiguredPage) {
    MemorySettings settings;
    settings.values[kWebPageKey] = "https://example.org/velmora";
    std::optional<TNewVersionWarning> seen;
    CheckVersion(settings, [&](const TNewVersionWarning& w) { seen.emplace(w); });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->visit_enabled());

    RecordingBrowser browser;
    EXPECT_TRUE(seen->VisitSiteButtonClick(browser));
    EXPECT_EQ(browser.opened, std::vector<std::string>{"https://example.org/velmora"});
}

TEST(NewVersionWarningTest, VisitButtonIsDisabledWithoutAnAddress) {
    TNewVersionWarning window("2019.0", "");
    EXPECT_FALSE(window.visit_enabled());
    RecordingBrowser browser;
    EXPECT_FALSE(window.VisitSiteButtonClick(browser));
    EXPECT_TRUE(browser.opened.empty());
}

TEST(SaveVersionTest, WritesOnlyWhenTheRecordOpens) {
    MemorySettings open;
    open.values[kVersionKey] = "1.0";
    EXPECT_TRUE(SaveVersionToRegistry(open));
    EXPECT_EQ(open.value(kVersionKey), "2020.0");

    MemorySettings closed;
    closed.unavailable = true;
    EXPECT_FALSE(SaveVersionToRegistry(closed));
    // A failed save must leave no key behind, not even an empty one.
    EXPECT_TRUE(closed.values.empty());

    MemorySettings read_only;
    read_only.read_only = true;
    EXPECT_FALSE(SaveVersionToRegistry(read_only));
    EXPECT_TRUE(read_only.values.empty());
}

}  // namespace
}  // namespace velmora
