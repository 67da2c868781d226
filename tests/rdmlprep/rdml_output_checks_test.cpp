/*
 * Checks that check_rdml_output names the first requirement an RDML output lacks, with the message
 * and the page that go with it. The tables are built once as locals, and each case combines them
 * with a chemistry, a version and an experiment name. One loop passes the six inputs on and
 * compares the whole outcome, so a case that stops at the wrong step fails under its own name.
 */
#include "rdmlprep/rdml_output_checks.h"

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace velmora {
namespace {

// Everything present: a corrected table, one amplicon, one tissue, chemistry, version
// and experiment. Each case takes one thing away, in the order of the checks.
TEST(RdmlOutputChecksTest, TheFirstMissingThingIsReportedWithItsPage) {
    // Both tables have N0 and one row; the extra R_N0 column is what the first check has to find.
    const DataTable corrected = table_of({"N0", "R_N0"}, {{"1", "1"}});
    const DataTable uncorrected = table_of({"N0"}, {{"1"}});
    const DataTable amplicons = table_of({"Amplicon"}, {{"A"}});  // cell (1, 1) empty
    DataTable calculated = amplicons;
    calculated.set_cell(1, 1, "A");
    // An empty annotation list: the column "ID" and one tissue row.
    DataTable no_tissues(1, 2);
    no_tissues.set_cell(0, 0, "ID");
    // One annotation column; the first tissue has no value in it.
    DataTable tissues(2, 3);
    // The value sits in the last row, so a check that looked at the first tissue alone would turn
    // the ready case into no_tissues.
    tissues.set_cell(1, 2, "liver");

    struct Case {
        const char* name;
        const DataTable& table;
        const DataTable& amplicons;
        const DataTable& tissues;
        const char* chemistry;
        int version;
        const char* experiment;
        RdmlOutputCheck check;
        const char* message;
        RdmlOutputPage page;
    };
    // Several cases lack more than the one thing reported: "no correction" has nothing else filled
    // in either, and "no chemistry" also has version -1 and no experiment name. They pass only if
    // the checks run in the order of the cases and stop at the first gap.
    const Case cases[] = {
        {"ready", corrected, calculated, tissues, "Unknown", kRdmlVersion11, "E",
         RdmlOutputCheck::ready, "", RdmlOutputPage::none},
        {"no correction", uncorrected, amplicons, no_tissues, "", -1, "",
         RdmlOutputCheck::no_correction, "First calculate the correction.", RdmlOutputPage::none},
        {"no efficiencies", corrected, amplicons, tissues, "Unknown", 1, "E",
         RdmlOutputCheck::no_efficiencies, "Please calculate efficiency corrected Cq values.",
         RdmlOutputPage::efficiency},
        {"no tissues", corrected, calculated, no_tissues, "Unknown", 1, "E",
         RdmlOutputCheck::no_tissues, "At least one tissue identifier has to be selected.",
         RdmlOutputPage::tissue_annotation},
        {"no chemistry", corrected, calculated, tissues, "", -1, "", RdmlOutputCheck::no_chemistry,
         "Please choose monitoring chemistry.", RdmlOutputPage::rdml_export},
        {"no version", corrected, calculated, tissues, "LUX primer", -1, "",
         RdmlOutputCheck::no_version, "Please choose RDML version (1.2 is recommended).",
         RdmlOutputPage::rdml_export},
        {"no experiment", corrected, calculated, tissues, "LUX primer", kRdmlVersion12, "",
         RdmlOutputCheck::no_experiment, "Please give experiment name.",
         RdmlOutputPage::rdml_export},
    };
    for (const Case& c : cases) {
        const RdmlCheckOutcome outcome = check_rdml_output(
            {c.table, c.amplicons, c.tissues, c.chemistry, c.version, c.experiment});
        EXPECT_EQ(outcome.check, c.check) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_EQ(outcome.page, c.page) << c.name;
        EXPECT_EQ(outcome.ready(), c.check == RdmlOutputCheck::ready) << c.name;
    }
}

}  // namespace
}  // namespace velmora
