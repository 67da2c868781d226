/*
 * Checks that SpreadsheetChoice passes its calls to one of two backends and that the chosen kind
 * survives a trip through the settings. Both tests build a Choice, whose two in-memory stores hold
 * one and two workbooks, so the names that come back tell which backend answered. The first test
 * switches back and forth and counts releases; the second loads stored texts, then saves with one
 * object and loads with another.
 */
#include "app/spreadsheet_choice.h"

#include <gtest/gtest.h>

#include "shell/settings_store.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

// The store as a backend that counts its releases.
class ReleaseCounting : public StoreBackend {
  public:
    using StoreBackend::StoreBackend;
    // Only counts and does not call the base class, so the number is exactly how often the choice
    // let this backend go.
    void release() override { ++released; }
    std::string start_hint() const override { return hint; }
    int released = 0;
    std::string hint;
};

// Members are built in this order and destroyed in reverse, so the stores outlive the backends
// that refer to them, and the backends outlive the choice.
struct Choice {
    Choice() {
        builtin_store.new_workbook();
        calc_store.new_workbook();
        calc_store.new_workbook();
        calc.hint = "start the office";
    }
    WorkbookStore builtin_store;
    WorkbookStore calc_store;
    ReleaseCounting builtin{builtin_store};
    ReleaseCounting calc{calc_store};
    SpreadsheetChoice choice{builtin, calc};
};

TEST(SpreadsheetChoice, ForwardsToTheChosenBackendAndReleasesTheOneLeft) {
    Choice c;
    EXPECT_EQ(c.choice.chosen(), SpreadsheetChoice::Kind::builtin);
    EXPECT_EQ(c.choice.workbook_names(), std::vector<std::string>{"Book1"});
    EXPECT_EQ(c.choice.start_hint(), "");
    EXPECT_EQ(c.choice.status_text(), "Spreadsheet: built-in workbooks");

    c.choice.choose(SpreadsheetChoice::Kind::calc);
    EXPECT_EQ(c.builtin.released, 1);
    EXPECT_EQ(c.choice.workbook_names(), (std::vector<std::string>{"Book1", "Book2"}));
    c.choice.add_sheet("Out");
    EXPECT_EQ(c.calc_store.active_workbook()->sheet_count(), 2);
    EXPECT_EQ(c.builtin_store.active_workbook()->sheet_count(), 1);
    EXPECT_EQ(c.choice.start_hint(), "start the office");
    EXPECT_EQ(c.choice.status_text(), "Spreadsheet: running LibreOffice Calc");

    c.choice.choose(SpreadsheetChoice::Kind::calc);
    EXPECT_EQ(c.calc.released, 0) << "choosing the same again changes nothing";
    c.choice.choose(SpreadsheetChoice::Kind::builtin);
    EXPECT_EQ(c.calc.released, 1);
}

TEST(SpreadsheetChoice, IsKeptInTheSettings) {
    const struct {
        std::string stored;
        bool unavailable;
        SpreadsheetChoice::Kind loaded;
    } cases[] = {
        {"calc", false, SpreadsheetChoice::Kind::calc},
        {"builtin", false, SpreadsheetChoice::Kind::builtin},
        {"", false, SpreadsheetChoice::Kind::builtin},
        {"excel", false, SpreadsheetChoice::Kind::builtin},
        {"calc", true, SpreadsheetChoice::Kind::builtin},
    };
    for (const auto& k : cases) {
        Choice c;
        MemorySettings settings;
        settings.values[SpreadsheetChoice::setting_key] = k.stored;
        settings.unavailable = k.unavailable;
        c.choice.load(settings);
        EXPECT_EQ(c.choice.chosen(), k.loaded) << k.stored;
    }

    // A new Choice starts on the built-in kind, so finding calc in the second one proves that it
    // came through the settings.
    Choice c;
    MemorySettings settings;
    c.choice.choose(SpreadsheetChoice::Kind::calc);
    c.choice.save(settings);
    Choice later;
    later.choice.load(settings);
    EXPECT_EQ(later.choice.chosen(), SpreadsheetChoice::Kind::calc);
}

}  // namespace
}  // namespace velmora
