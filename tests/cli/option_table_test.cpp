// The option table against what is made of it: the parser's rules, --help of every
// command and the generated manual pages.
#include "cli/option_table.h"

#include <set>

#include "cli/cli_options.h"
#include "cli_fixture.h"
#include "version.h"

namespace velmora::cli_testing {
namespace {

// The option names of the manual page's entries: the bold first word of every line after
// a .TP or .TQ line, as roff writes "\fB\-\-session\fR \fICOL\fR".
std::set<std::string> manual_option_names(const std::string& page) {
    std::set<std::string> names;
    std::istringstream lines(page);
    std::string line;
    bool tag = false;
    while (std::getline(lines, line)) {
        // The flag still describes the previous line here, so only a line directly after .TP or
        // .TQ is taken as a label, and bold text elsewhere in an entry is passed over.
        if (tag && line.rfind("\\fB", 0) == 0) {
            // In the example above the first \fR stands at position 14, so the 11 characters after
            // the leading \fB are taken, which gives \-\-session. On a line without \fR the count
            // runs past the end and substr returns all that is left.
            std::string word = line.substr(3, line.find("\\fR") - 3);
            for (size_t at = word.find("\\-"); at != std::string::npos; at = word.find("\\-"))
                word.replace(at, 2, "-");
            // "-h, --help" is one label.
            if (const size_t comma = word.find(", "); comma != std::string::npos) {
                // The short name is stored here and word keeps what follows the comma and its
                // space, so the insert below adds the long name as an entry of its own.
                names.insert(word.substr(0, comma));
                word = word.substr(comma + 2);
            }
            // Tagged paragraphs also label things that are not options; a label without a leading
            // dash is left out so that the result can be compared with the option table.
            if (word.rfind("-", 0) == 0) names.insert(word);
        }
        tag = line == ".TP" || line == ".TQ";
    }
    return names;
}

// Runs the page generator and compares its output with the table in both directions: an option
// missing from the page fails, and so does a page entry that the table does not have. The later
// checks look at the version, the roff escapes and the character set of the two pages.
TEST_F(CliTest, ManualPagesListEveryOptionOfTheTableAndTheProgramVersion) {
    const RunResult made =
        run_program({VELMORA_MANUAL_PAGES_PATH, path("velmora-cli.1"), path("velmora.1")});
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string page = read_all(path("velmora-cli.1"));
    std::set<std::string> table;
    for (const CliOption& option : cli_option_table()) {
        table.insert(option.name);
        // An alias is a name of its own here because manual_option_names splits a label with two
        // names into two entries.
        if (!option.alias.empty()) table.insert(option.alias);
    }
    EXPECT_EQ(manual_option_names(page), table);
    for (const std::string& name : {path("velmora-cli.1"), path("velmora.1")}) {
        const std::string text = read_all(name);
        EXPECT_NE(text.find("\"Velmora " VELMORA_VERSION "\""), std::string::npos) << name;
        // This can hold together with the check before it only while VELMORA_VERSION does not
        // itself contain 0.1.0.
        EXPECT_EQ(text.find("0.1.0"), std::string::npos) << name;
    }
    EXPECT_EQ(read_all(path("velmora.1")).rfind(".TH VELMORA 1 ", 0), 0u);
    // Every text reaches the page, the layout examples unfilled.
    EXPECT_NE(page.find(".nf\n{\"status\": \"ok\"|\"failed\""), std::string::npos);
    // In roff a printed backslash is written \e, so this finds the text only if the backslash was
    // escaped on its way to the page.
    EXPECT_NE(page.find("none of : \\e / ? * [ ]"), std::string::npos);
    // A character beyond ASCII is named, so the page reads the same in any encoding.
    EXPECT_NE(page.find("\"Save analysis\\[u2026]\""), std::string::npos);
    for (const std::string& name : {path("velmora-cli.1"), path("velmora.1")}) {
        const std::string text = read_all(name);
        // Every byte of a UTF-8 character beyond ASCII has its high bit set, so a count of zero
        // means a pure ASCII page.
        EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char c) { return c & 0x80; }), 0)
            << name;
        // man reads the page without a warning, where man is installed.
        const RunResult shown = run_program({"man", "--warnings", "-l", name});
        // Both codes are taken to mean that man could not be started; the two checks are then left
        // out instead of failing the test.
        if (shown.code != 127 && shown.code != -1) {
            EXPECT_EQ(shown.code, 0);
            EXPECT_EQ(shown.err, "");
        }
    }
}

TEST_F(CliTest, HelpOfEveryCommandShowsTheOptionsOfThatCommandOnly) {
    const struct {
        std::vector<std::string> args;
        CommandSet commands;
    } pages[] = {{{"--help"}, kCorrect | kTable}, {{"export", "--help"}, kExport}};
    for (const auto& page : pages) {
        const RunResult r = run(page.args);
        ASSERT_EQ(r.code, 0);
        // Only the text from this heading to the next blank line is searched, so an option named
        // in an example or in the introduction of the help does not count as listed.
        const size_t start = r.out.find("\nOptions:\n");
        ASSERT_NE(start, std::string::npos) << page.args[0];
        const std::string options = r.out.substr(start, r.out.find("\n\n", start + 1) - start);
        // A label ("--output FILE.xlsx") may stand for options of several commands.
        std::map<std::string, bool> expected;
        for (const CliOption& option : cli_option_table()) {
            for (const OptionForm& form : option.forms) {
                const std::string label =
                    option.name + (form.value.empty() ? "" : " " + form.value);
                // The values are joined with "or" because several table rows can share a label: a
                // later row that belongs to another command must not undo an earlier row that
                // belongs to this page.
                expected[label] = expected[label] || (option.commands & page.commands) != 0;
            }
        }
        // Labels of other commands must be absent, not just ignored. The search is for a
        // substring, so a label that does not belong would also be found if a listed label began
        // with the same text.
        for (const auto& [label, belongs] : expected) {
            EXPECT_EQ(options.find("  " + label) != std::string::npos ||
                          options.find(", " + label) != std::string::npos,
                      belongs)
                << page.args[0] << ": " << label;
        }
    }
}

TEST(OptionParser, FollowsTheTable) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // empty: accepted
    };
    // The first case mixes "--value=N0" with "--threads 3", so both ways of giving a value must be
    // accepted. In the last case "--" turns the words --session and --value into input names,
    // which leaves 'correct' without a session column.
    const Case cases[] = {
        {{"correct", "a.csv", "--session", "p", "--value=N0", "--threads", "3"}, ""},
        {{"correct", "a.csv", "--session", "p", "--value", "N0", "--threads", "0"},
         "--threads must be a whole number of at least 1, not '0'"},
        {{"correct", "a.csv", "--session", "p", "--value", "N0", "--threads=two"},
         "--threads must be a whole number of at least 1, not 'two'"},
        {{"correct", "a.csv", "--session", "p", "--value", "N0", "--report-ratios=yes"},
         "--report-ratios takes no value"},
        {{"correct", "a.csv", "--session", "p", "--value", "N0", "--value", "Cq"},
         "--value is given more than once"},
        {{"correct", "a.csv", "--session", "p", "--value", "N0", "--criteria", "c.txt"},
         "unknown option '--criteria' (see --help)"},
        {{"table", "a.csv", "--output", "t.csv", "--plots", "dir"},
         "--plots does not apply to 'table'"},
        {{"export", "a.csv", "--criteria", "c.txt", "--variables", "x", "--output", "o.xlsx",
          "--session", "p"},
         "unknown option '--session' of 'export' (see export --help)"},
        {{"correct", "a.csv", "--session", "p", "--value", "N0", "--restore-order"},
         "--restore-order applies to an --output FILE.xlsx only (or --output-office)"},
        {{"correct", "a.csv", "--session", "p", "--value", "N0", "--n0", "N0"},
         "--n0 applies to an --output FILE.rdml only"},
        {{"correct", "--", "--session", "--value"}, "'correct' needs --session COL"},
    };
    for (const Case& c : cases) {
        // The text stays empty when the parser accepts the arguments, so accepted and refused
        // cases go through the same comparison. Any exception other than UsageError is not caught
        // here and fails the test.
        std::string message;
        try {
            parse_cli_options(c.args);
        } catch (const UsageError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.args.back();
    }

    // A list takes every argument up to the next option; '--' makes the rest inputs.
    const CliOptions exporting =
        parse_cli_options({"export", "a.csv", "--variables", "x", "y", "--criteria", "c.txt",
                           "b.csv", "--output", "o.xlsx", "--code", "x", "--", "-z.csv"});
    EXPECT_EQ(exporting.variables, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(exporting.code, (std::vector<std::string>{"x"}));
    // --criteria takes a single value, so b.csv after it is an input again. The inputs keep the
    // order of the command line, with -z.csv accepted in spite of its dash because it follows
    // "--".
    EXPECT_EQ(exporting.inputs, (std::vector<std::string>{"a.csv", "b.csv", "-z.csv"}));
    EXPECT_EQ(
        parse_cli_options({"correct", "a.csv", "--threads=4", "--session", "p", "--value", "N0"})
            .threads,
        4);
}

TEST_F(CliTest, VersionAndThreads) {
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "velmora-cli " VELMORA_VERSION "\n");

    // The thread count changes nothing in the outputs.
    std::string rows = "plate,target,N0\n";
    // 7 and 11 have no common divisor, so the 3000 rows fill all 77 pairs of plate and target. The
    // values run from 1 to 101 and are thus all positive.
    for (int i = 0; i < 3000; ++i) {
        rows += std::to_string(i % 7) + ",t" + std::to_string(i % 11) + "," +
                std::to_string(1 + (i * 37) % 101) + "\n";
    }
    const std::string input = write("many.csv", rows);
    std::string first_table, first_report;
    for (const char* threads : {"1", "3"}) {
        const RunResult r =
            run({"correct", input, "--session", "plate", "--value", "N0", "--condition", "target",
                 "--threads", threads, "--output", path("out.csv"), "--report", path("r.json")});
        ASSERT_EQ(r.code, 0) << r.err;
        // Both passes write to the same two paths, so the texts of the first must be kept before
        // the second run replaces them. An empty first_table marks the first pass.
        if (first_table.empty()) {
            first_table = read_all(path("out.csv"));
            first_report = read_all(path("r.json"));
        } else {
            EXPECT_EQ(read_all(path("out.csv")), first_table);
            EXPECT_EQ(read_all(path("r.json")), first_report);
        }
    }
}

}  // namespace
}  // namespace velmora::cli_testing
