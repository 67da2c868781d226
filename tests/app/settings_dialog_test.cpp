/*
 * Tests the settings dialog over a settings store kept in memory. The form takes its fields from
 * the store when it is constructed, so a store has to be filled before the form is made.
 * OKButtonClick checks the fields and writes them back only if they pass, and the setting
 * functions then read the stored texts. A refusal or a failed write returns false and reports one
 * message through the scripted user interface.
 */
#include "app/settings_dialog.h"

#include <gtest/gtest.h>

#include <cctype>

#include "shell/settings_store.h"
#include "spreadsheet/workbook_store.h"
#include "support/scripted_ui.h"

namespace velmora {
namespace {

// The office link's rule in small: a pipe name of letters and digits, or a port.
std::string office_rule(const std::string& text) {
    for (char c : text) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold. The text returned is the end of a sentence that the dialog starts with the
        // field's label. An empty result means accepted, so an empty address passes.
        if (!std::isalnum(static_cast<unsigned char>(c))) return "refuses \"" + text + "\".";
    }
    return {};
}

TEST(SettingsDialog, StartsFromTheStoreAndFromDefaultsWhereItHoldsNothing) {
    MemorySettings empty;
    const TSettingsForm fresh(empty, office_rule);
    EXPECT_EQ(fresh.spreadsheet.text(), "built-in workbooks");
    EXPECT_EQ(fresh.office.text, "");
    EXPECT_EQ(fresh.threads.text, "");
    EXPECT_EQ(fresh.missing_code.text, "-999");
    EXPECT_TRUE(fresh.update_check);
    EXPECT_EQ(fresh.paper.text(), "as the locale");
    // The defaults have to pass the dialog's own check, or OK would be refused on a first start
    // with nothing changed.
    EXPECT_EQ(fresh.problem(), "");

    MemorySettings kept;
    kept.values = {{"spreadsheet", "calc"}, {"office", "2002"},      {"threads", "3"},
                   {"missing code", "-1"},  {"update check", "off"}, {"paper", "letter"}};
    const TSettingsForm again(kept, office_rule);
    EXPECT_EQ(again.spreadsheet.text(), "running LibreOffice Calc");
    EXPECT_EQ(again.chosen_spreadsheet(), SpreadsheetChoice::Kind::calc);
    EXPECT_EQ(again.office.text, "2002");
    EXPECT_EQ(again.threads.text, "3");
    EXPECT_EQ(again.missing_code.text, "-1");
    EXPECT_FALSE(again.update_check);
    EXPECT_EQ(again.paper.text(), "Letter");

    // Values edited by hand into the file that the window could not use read as unset.
    MemorySettings broken;
    // Each reader falls back on its own: "many" gives 0 threads, "none" gives -999, and the paper
    // "A5" gives the locale's choice.
    broken.values = {{"threads", "many"}, {"missing code", "none"}, {"paper", "A5"}};
    EXPECT_EQ(threads_setting(broken), 0);
    EXPECT_EQ(missing_code_setting(broken), "-999");
    EXPECT_EQ(paper_setting(broken), PaperChoice::locale);
    const TSettingsForm repaired(broken, office_rule);
    // The box starts empty instead of showing "many", so a broken stored value does not block OK.
    EXPECT_EQ(repaired.threads.text, "");
    EXPECT_EQ(repaired.problem(), "");
}

TEST(SettingsDialog, OkRefusesAnInvalidValueAndWritesNothing) {
    struct Case {
        const char* office;
        const char* threads;
        const char* missing;
        const char* problem;  // empty: accepted
    };
    // The rows sit on the limits: 1 and 64 threads pass, 0 and 65 do not. An empty thread count is
    // accepted, while an empty missing code is refused because it is not a number.
    const Case cases[] = {
        {"", "", "-999", ""},
        {"velmora2", "1", "0", ""},
        {"", "64", "-1.5", ""},
        {"two words", "", "-999", "\"Office pipe or port:\" refuses \"two words\"."},
        {"", "0", "-999", "\"Threads:\" needs a whole number from 1 to 64"},
        {"", "65", "-999", "\"Threads:\" needs a whole number from 1 to 64"},
        {"", "2.5", "-999", "\"Threads:\" needs a whole number from 1 to 64"},
        {"", "", "", "\"Missing values:\" needs a number; \"\" is none."},
        {"", "", "n.d.", "\"Missing values:\" needs a number; \"n.d.\" is none."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.office) + "|" + c.threads + "|" + c.missing);
        MemorySettings settings;
        // One unrelated entry is stored beforehand. After a refusal the count must still be 1,
        // which shows that not even the valid fields were written.
        settings.values = {{"version", "2020.0"}};
        ScriptedUserInterface ui;
        TSettingsForm form(settings, office_rule);
        form.office.text = c.office;
        form.threads.text = c.threads;
        form.missing_code.text = c.missing;
        const bool accepted = form.OKButtonClick(settings, ui);
        EXPECT_EQ(accepted, std::string(c.problem).empty());
        if (!accepted) {
            ASSERT_EQ(ui.events.size(), 1u);
            EXPECT_EQ(ui.events[0].title, "Settings");
            // rfind with position 0 matches only at the start, so the message has to begin with
            // the expected text but may go on after it.
            EXPECT_EQ(ui.events[0].text.rfind(c.problem, 0), 0u) << ui.events[0].text;
            EXPECT_EQ(settings.values.size(), 1u) << "a refused value writes nothing";
            continue;
        }
        EXPECT_TRUE(ui.events.empty());
        EXPECT_EQ(settings.values["office"], c.office);
        EXPECT_EQ(settings.values["threads"], c.threads);
        EXPECT_EQ(settings.values["missing code"], c.missing);
        // An empty thread count is stored as it is and read back as 0. Testing for it first also
        // keeps stoi from throwing on an empty text.
        EXPECT_EQ(threads_setting(settings),
                  std::string(c.threads).empty() ? 0 : std::stoi(c.threads));
    }
}

TEST(SettingsDialog, WhatOkWritesIsWhatTheWindowReadsBack) {
    MemorySettings settings;
    ScriptedUserInterface ui;
    TSettingsForm form(settings, office_rule);
    form.spreadsheet.choose(1);
    // The blanks are there on purpose: office_rule refuses a blank, so OK can succeed only if the
    // text is trimmed before it is checked.
    form.office.text = " 2002 ";
    form.threads.text = "4";
    form.missing_code.text = "-1";
    form.update_check = false;
    form.paper.choose_text("A4");
    ASSERT_TRUE(form.OKButtonClick(settings, ui));

    WorkbookStore store;
    StoreBackend backend(store);
    // Both places get the same backend, because only the kind of spreadsheet that load picks from
    // the settings matters here.
    SpreadsheetChoice choice(backend, backend);
    choice.load(settings);
    EXPECT_EQ(choice.chosen(), SpreadsheetChoice::Kind::calc);
    EXPECT_EQ(settings.values["office"], "2002") << "blanks around the address are dropped";
    EXPECT_EQ(threads_setting(settings), 4);
    EXPECT_EQ(missing_code_setting(settings), "-1");
    EXPECT_FALSE(update_check_setting(settings));
    EXPECT_EQ(paper_setting(settings), PaperChoice::a4);

    // A store that cannot be written says so and keeps the dialog open.
    settings.read_only = true;
    EXPECT_FALSE(form.OKButtonClick(settings, ui));
    // The events are not cleared after the first OK, so a count of 1 also shows that the
    // successful write reported nothing.
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].text, "The settings could not be written.");
}

}  // namespace
}  // namespace velmora
