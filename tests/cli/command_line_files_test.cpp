// The files of velmora-cli as a Unix user expects them: no output replaces an input or
// another output, standard streams and descriptors are written in place, names and
// limits are usage errors, CSV texts that a spreadsheet would run are flagged.

#include "cli/csv_guard.h"
#include "cli/file_checks.h"
#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

// Two plates of two samples; plate 2 measures four times plate 1, so the factors are 0.5
// and 2.
constexpr const char* kPlates = "plate,N0,note\n1,10,a\n1,20,b\n2,40,a\n2,80,b\n";

// Each case must stop with a usage error before anything is written. The command line is judged by
// which file a name leads to, so the clashes include another spelling of a path, a hard link and a
// symbolic link as well as equal names.
TEST_F(CliTest, NoOutputReplacesAnInputOrAnotherOutput) {
    const std::string first = write("p1.csv", kPlates);
    const std::string second = write("p2.csv", kPlates);
    // The criteria text carries a workbook's name so that the last case can hand the same file to
    // the export as its --output.
    const std::string criteria = write("crit.xlsx", "ALL CASES\n");
    // These bytes are no real workbook. The case that exports it onto itself expects the message
    // about the clash, so a failure to parse the input must not be reported first.
    const std::string book = write("book.xlsx", "a workbook's bytes");
    // hard.csv and p2.csv are two names of one file, and neither name resolves to the other. A
    // comparison of normalised paths would miss this; the identity of the file has to be compared.
    fs::create_hard_link(second, path("hard.csv"));
    fs::create_symlink(first, path("link.csv"));
    fs::create_directories(path("pics"));
    // A CSV input that lies where --plots writes its first picture.
    const std::string picture = write("pics/factors.svg", kPlates);
    const std::vector<std::string> correct = {"correct", first, "--session",   "plate",
                                              "--value", "N0",  "--condition", "note"};
    // Works on a copy of the base arguments, so the options that one case appends never reach the
    // next.
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = correct;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    // The expected messages quote both names as they were typed, such as ./o.csv beside o.csv, and
    // not a resolved form. For --plots the message names the picture inside the folder, since that
    // is the file that clashes.
    const std::vector<Case> cases = {
        {"the page over the second input",
         {"correct", first, second, "--session", "RunFC", "--value", "N0", "--report-html", second},
         "--report-html '" + second + "' is the input file '" + second + "'"},
        {"the page over the table",
         with({"--output", path("o.csv"), "--report-html", path("./o.csv")}),
         "--output '" + path("o.csv") + "' and --report-html '" + path("./o.csv") +
             "' name the same file"},
        {"the page over the report",
         with({"--report", path("r.json"), "--report-html", path("r.json")}),
         "--report '" + path("r.json") + "' and --report-html '" + path("r.json") +
             "' name the same file"},
        {"the PDF over the page",
         with({"--report-html", path("r.html"), "--report-pdf", path("r.html")}),
         "--report-html '" + path("r.html") + "' and --report-pdf '" + path("r.html") +
             "' name the same file"},
        {"the page over a hard link of the input",
         {"correct", second, "--session", "plate", "--value", "N0", "--report-html",
          path("hard.csv")},
         "--report-html '" + path("hard.csv") + "' is the input file '" + second + "'"},
        {"the table through a symbolic link to the input", with({"--output", path("link.csv")}),
         "--output '" + path("link.csv") + "' is the input file '" + first + "'"},
        {"a picture over an input",
         {"correct", picture, "--session", "plate", "--value", "N0", "--plots", path("pics")},
         "--plots '" + path("pics/factors.svg") + "' is the input file '" + picture + "'"},
        {"the export over its input workbook",
         {"export", book, "--criteria", write("c.txt", "ALL CASES\n"), "--variables", "N0",
          "--output", book},
         "--output '" + book + "' is the input file '" + book + "'"},
        {"the export over its criteria",
         {"export", first, "--criteria", criteria, "--variables", "N0", "--output", criteria},
         "--output '" + criteria + "' is the criteria file '" + criteria + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The inputs are read back after each case, so the trace names the case that damaged one.
        // p1.csv and p2.csv also stand for link.csv and hard.csv, which lead to the same bytes.
        for (const std::string& input : {first, second, picture})
            EXPECT_EQ(read_all(input), kPlates);
        EXPECT_EQ(read_all(criteria), "ALL CASES\n");
        EXPECT_EQ(read_all(book), "a workbook's bytes");
        // A refused run must leave no partial result either. factors.svg is missing from this list
        // because it exists here as an input; factors.png would show that the pictures had been
        // started.
        for (const char* output : {"o.csv", "r.json", "pics/factors.png"}) {
            EXPECT_FALSE(fs::exists(path(output))) << output;
        }
    }
}

TEST_F(CliTest, NamesAndLimitsAreUsageErrors) {
    const std::string plates = write("p.csv", kPlates);
    const std::string all = write("all.txt", "ALL CASES\n");
    // One row of 16,400 columns: wider than any sheet.
    std::vector<std::string> wide_export = {
        "export", "", "--criteria", all, "--output", path("w.xlsx"), "--variables"};
    // Builds the header c1,c2,...,c16400 and one row of as many ones, while the same names are
    // appended to the export's --variables. The sheet ends at column 16384, so the table is 16
    // columns too wide.
    std::string header;
    std::string row;
    for (int c = 1; c <= 16400; ++c) {
        header += (c > 1 ? "," : "") + ("c" + std::to_string(c));
        row += (c > 1 ? ",1" : "1");
        wide_export.push_back("c" + std::to_string(c));
    }
    // Fills the empty second argument, which was held free because the CSV file can be written
    // only once its header and row are complete. The row lands in sheet row 2 under the header,
    // hence "column 16400, row 2" in the expected message.
    wide_export[1] = write("wide.csv", header + "\n" + row + "\n");
    // One byte over the limit is the smallest size that must be refused, so the case pins the
    // boundary itself.
    std::string many_criteria(kMaxCriteriaBytes + 1, '#');
    const std::string big = write("big.txt", many_criteria);
    const std::vector<std::string> correct = {"correct", plates,    "--session",
                                              "plate",   "--value", "N0"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = correct;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    // The cases cover three kinds of refusal: a sheet that cannot hold the columns, an output name
    // or folder that cannot be used, and criteria that are a device, a folder or too large. Each
    // output named here has to be in the list checked after the run.
    const std::vector<Case> cases = {
        {"an export wider than a sheet", wide_export,
         "column 16400, row 2 lies outside the sheet. A sheet holds at most 1048576 rows and "
         "16384 columns"},
        {"pictures into no folder", with({"--plots", ""}), "--plots needs a folder"},
        {"CSV text under a workbook name", with({"--output", path("out.ods")}),
         "--output '" + path("out.ods") + "': the name must end in .csv, .xlsx or .rdml"},
        {"a table without a name of its format",
         {"table", plates, "-o", path("t.txt")},
         "--output '" + path("t.txt") + "': the name must end in .csv, .xlsx or .rdml"},
        {"criteria from a device",
         {"export", plates, "--criteria", "/dev/zero", "--variables", "N0", "--output",
          path("e.xlsx")},
         "--criteria '/dev/zero': it is not a regular file"},
        {"criteria from a folder",
         {"export", plates, "--criteria", path(""), "--variables", "N0", "--output",
          path("e.xlsx")},
         "it is a directory"},
        {"criteria beyond their size",
         {"export", plates, "--criteria", big, "--variables", "N0", "--output", path("e.xlsx")},
         "--criteria '" + big + "': it is larger than 1024 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The bound is 524288 KB, or 512 MB. /dev/zero never reaches an end, so a program that
        // read it before checking the kind of file would grow past this instead of failing early.
        EXPECT_LT(r.peak_kb, 1L << 19);
        for (const char* output : {"w.xlsx", "out.ods", "t.txt", "e.xlsx"}) {
            EXPECT_FALSE(fs::exists(path(output))) << output;
        }
    }
    // The working folder got no pictures.
    EXPECT_FALSE(fs::exists("factors.svg"));
}

// The factor of each session in CSV rows of the factor table ("session,factor").
std::map<std::string, double> factors_of(const std::vector<CsvRow>& rows) {
    std::map<std::string, double> factors;
    for (const CsvRow& row : rows) {
        // The test on the first field also skips the header, whose "session" would otherwise send
        // the text "factor" to number(). Rows of any other length are passed over, and a session
        // that came twice would keep its last factor.
        if (row.size() == 2 && (row[0] == "1" || row[0] == "2")) factors[row[0]] = number(row[1]);
    }
    return factors;
}

// A standard stream cannot be replaced by renaming a finished file onto it, so the table has to go
// through the open descriptor. The test also fixes what belongs on standard output and what on
// standard error.
TEST_F(CliTest, StandardStreamsAndDescriptorsAreWrittenInPlace) {
    const std::string plates = write("p.csv", kPlates);
    const std::vector<std::string> define = {"--session", "plate",       "--value",
                                             "N0",        "--condition", "note"};
    const auto correct = [&](const std::string& input, std::vector<std::string> extra) {
        std::vector<std::string> args = {"correct", input};
        args.insert(args.end(), define.begin(), define.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The two factors differ by the planted ratio of 4 and their product is 1, which gives 0.5 and
    // 2.
    const std::map<std::string, double> planted = {{"1", 0.5}, {"2", 2.0}};

    // Standard input to standard output.
    RunResult r = run_with(correct("-", {"-o", "-"}), {plates});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<CsvRow> rows = parse_csv(r.out, ',', "stdout");
    // Each value is divided by the factor of its plate: 10 / 0.5 = 20 and 20 / 0.5 = 40 on plate
    // 1, 40 / 2 = 20 and 80 / 2 = 40 on plate 2. The plates agree after the correction.
    EXPECT_EQ(column(rows, "r_N0"), (std::vector<std::string>{"20", "40", "20", "40"}));
    // The notice goes to standard error, so the CSV on standard output can be piped on without a
    // stray line.
    EXPECT_NE(r.err.find("velmora-cli: wrote standard output\n"), std::string::npos) << r.err;

    // /dev/stdout appended to a log: the log keeps its lines, the table follows them.
    write("stdout.txt", "the log so far\n");
    // The second field of the braces has standard output appended to the log instead of started
    // anew. Opening /dev/stdout with truncation, or renaming a file over it, would lose the log
    // line.
    r = run_with(correct(plates, {"--output", "/dev/stdout"}), {"", true});
    ASSERT_EQ(r.code, 0) << r.err;
    // rfind with start position 0 can match only at the beginning, so this checks a prefix: the
    // old log line, then the table's header directly after it.
    EXPECT_EQ(r.out.rfind("the log so far\ncase,included,plate,N0,note,r_N0\n", 0), 0u) << r.out;

    // No output option: the factor table on standard output, the summary on standard error.
    r = run(correct(plates, {}));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::map<std::string, double> factors = factors_of(parse_csv(r.out, ',', "stdout"));
    // Must be fatal, since at() below throws for a session that is not in the map.
    ASSERT_EQ(factors.size(), 2u) << r.out;
    for (const auto& [session, factor] : planted) EXPECT_NEAR(factors.at(session), factor, 1e-12);
    // The whole of standard error is compared, so an extra warning fails the test as well.
    EXPECT_EQ(r.err, "velmora-cli: 2 sessions, 4 cases; factors 1: 0.5, 2: 2\n");

    // The summary names every file written; --quiet leaves standard error empty.
    r = run(correct(plates, {"--output", path("o.csv"), "--report", path("r.json")}));
    ASSERT_EQ(r.code, 0) << r.err;
    // Once the results go to named files, the factor table is no longer printed on standard
    // output.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("velmora-cli: wrote " + path("o.csv") + ", " + path("r.json") + "\n"),
              std::string::npos)
        << r.err;
    r = run(correct(plates, {"-q", "--output", path("o.csv")}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Plates of two amplicons in two tissues, with what the RDML writer needs.
constexpr const char* kAmpliconPlates =
    "Amplicon,mean_PCR_eff,indiv_PCR_eff,N0,organ,plate\n"
    "A,1.9,1.91,0.001,liver,1\nB,1.85,1.84,0.002,liver,1\nA,1.9,1.9,0.003,heart,1\n"
    "A,1.9,1.89,0.002,liver,2\nB,1.85,1.86,0.004,liver,2\nA,1.9,1.92,0.006,heart,2\n";

// Runs each writer three times: through a symbolic link, onto a plain file with its own
// permissions, and onto a write-protected file. A new writer needs only an entry in the table
// below, provided its old file may be plain text.
TEST_F(CliTest, EveryOutputIsReplacedTheSameWay) {
    const std::string plates = write("p.csv", kAmpliconPlates);
    const std::string criteria = write("c.txt", "ALL CASES\n");
    // Each writer of the program, by the option that names its file and the file that
    // the option's value makes it write.
    struct Writer {
        const char* what;
        std::vector<std::string> args;  // "OUT" stands for the option's value
        std::string written;            // below the folder named by OUT for --plots
    };
    const std::vector<std::string> correct = {"correct",     plates, "--session",   "plate",
                                              "--value",     "N0",   "--condition", "Amplicon",
                                              "--condition", "organ"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = correct;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The names in the first column also steer the test: "RDML archive" selects the old content
    // that put_old creates and "pictures" selects the handling of a folder. Renaming either means
    // changing those comparisons too.
    const std::vector<Writer> writers = {
        {"CSV table", with({"--output", "OUT"}), "out.csv"},
        {".xlsx workbook", with({"--output", "OUT"}), "out.xlsx"},
        {"RDML archive",
         with({"--output", "OUT", "--experiment", "E", "--chemistry", "DNA binding Dye"}),
         "out.rdml"},
        {"JSON report", with({"--report", "OUT"}), "out.json"},
        {"HTML report", with({"--report-html", "OUT"}), "out.html"},
        {"PDF report", with({"--report-pdf", "OUT"}), "out.pdf"},
        {"pictures", with({"--plots", "OUT"}), "factors.svg"},
        {"export workbook",
         {"export", plates, "--criteria", criteria, "--variables", "N0", "--output", "OUT"},
         "out.xlsx"},
    };
    // What each target holds before: an archive for the RDML writer, which refuses to
    // replace a file that is none.
    const auto put_old = [&](const fs::path& file, const Writer& writer) {
        // The fixture's write() takes names below the test folder, so the full path is made
        // relative to it first.
        if (std::string(writer.what) != "RDML archive") {
            write(fs::relative(file, path("")).string(), "the file as it was");
            return;
        }
        int code = 0;
        // ZIP_TRUNCATE starts from an empty archive whatever the file held before, and ZIP_CREATE
        // allows the file to be absent.
        zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(archive, nullptr);
        // libzip does not copy this buffer and reads it only in zip_close, so the text has to live
        // until then. Being static, it outlives the archive.
        static const std::string note = "the archive as it was";
        zip_source_t* source = zip_source_buffer(archive, note.data(), note.size(), 0);
        ASSERT_GE(zip_file_add(archive, "notes.txt", source, 0), 0);
        // The archive reaches the disk only here; until zip_close succeeds there is no old file
        // for the writer to replace.
        ASSERT_EQ(zip_close(archive), 0);
    };
    // The hidden names of a folder: a writer's temporary files, which must not stay.
    const auto hidden_in = [](const fs::path& folder) {
        std::vector<std::string> names;
        // The iterator leaves out "." and "..", so a name that begins with a dot is a real file
        // left in the folder.
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.') names.push_back(name);
        }
        return names;
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        // --plots takes a folder while the other options take a file. From here on, the option's
        // value and the file to examine are kept apart because of this.
        const bool folder = std::string(writer.what) == "pictures";
        // Where the output goes, and the file in it (the same without --plots).
        const fs::path out_dir = path("w");
        const auto run_writer = [&](const fs::path& option_value) {
            std::vector<std::string> args = writer.args;
            // Only an argument that equals OUT as a whole is exchanged, on a copy, so the writer's
            // own list serves all three runs.
            std::replace(args.begin(), args.end(), std::string("OUT"), option_value.string());
            return run(args);
        };
        const std::string target_name = folder ? "pics" : writer.written;
        // For the CSV table the value w/out.csv is already the file; for the pictures the value
        // w/pics becomes w/pics/factors.svg.
        const auto file_of = [&](const fs::path& value) {
            return folder ? value / writer.written : value;
        };

        // A symbolic link: its target gets the new content, the link stays.
        fs::remove_all(out_dir);
        fs::create_directories(out_dir / "real");
        fs::path real = file_of(out_dir / "real" / target_name);
        if (folder) fs::create_directories(real.parent_path());
        put_old(real, writer);
        const std::string old_bytes = read_all(real);
        const fs::path link = out_dir / target_name;
        // For pictures the folder itself is real and only factors.svg in it is a link, because the
        // link is to stand at the file that gets written.
        if (folder) {
            fs::create_directories(link);
            fs::create_symlink(real, file_of(link));
        } else {
            // The link's text is relative, real/out.csv for example, and counts from the folder of
            // the link. A program that resolved it against its working folder would miss the
            // target.
            fs::create_symlink(fs::path("real") / target_name, link);
        }
        RunResult r = run_writer(link);
        ASSERT_EQ(r.code, 0) << r.err;
        // is_symlink looks at the name itself without following it. Renaming a finished file onto
        // the link would leave a regular file here and the old content in the target.
        EXPECT_TRUE(fs::is_symlink(file_of(link)));
        const std::string written = read_all(real);
        EXPECT_FALSE(written.empty());
        EXPECT_NE(written, old_bytes);

        // The file's permissions stay; no temporary file stays beside it.
        fs::remove_all(out_dir);
        fs::create_directories(folder ? out_dir / target_name : out_dir);
        const fs::path plain = file_of(out_dir / target_name);
        put_old(plain, writer);
        // 0640 is not what a new file gets under the common umask of 022, nor the 0600 of a
        // typical temporary file. The mode survives only if the program carries it over to the
        // replacement.
        fs::permissions(plain, fs::perms(0640));
        r = run_writer(out_dir / target_name);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(fs::status(plain).permissions(), fs::perms(0640));
        EXPECT_NE(read_all(plain), old_bytes);
        EXPECT_EQ(hidden_in(plain.parent_path()), std::vector<std::string>{});

        // A write-protected file is refused and stays as it was, even for root.
        fs::permissions(plain, fs::perms(0444));
        // The run above has already replaced the old content, so the bytes to compare with are
        // taken anew. The copy lies outside the output folder and does not disturb the search for
        // leftovers there.
        write("before.bin", read_all(plain));
        // The system alone would not stop this run: root may write to a 0444 file, and a rename
        // needs write permission on the folder only. The refusal has to come from the program
        // looking at the mode.
        r = run_writer(out_dir / target_name);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("write-protected"), std::string::npos) << r.err;
        EXPECT_EQ(read_all(plain), read_all(path("before.bin")));
        EXPECT_EQ(fs::status(plain).permissions(), fs::perms(0444));
        EXPECT_EQ(hidden_in(plain.parent_path()), std::vector<std::string>{});
        fs::permissions(plain, fs::perms(0644));
    }
}

// A text that begins with = or @ counts as a formula. One that begins with + or - does so unless a
// number follows directly, with a point or a comma and an optional exponent, so "-0,5" passes and
// "- 5" does not. A lone "-" is let through as an ordinary entry, while a lone "+" is flagged.
TEST(CsvGuard, TextsASpreadsheetRunsAreFormulaLike) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"=1+1", true}, {"=", true},     {"+A1", true},     {"@SUM(A1)", true},
        {"-x", true},   {"- 5", true},   {"-", false},      {"-5", false},
        {"-.5", false}, {"-0,5", false}, {"+1.5e3", false}, {"-2E-7", false},
        {"a=b", false}, {"", false},     {"+", true},       {"-e", true},
    };
    for (const auto& [text, formula] : cases) EXPECT_EQ(formula_like(text), formula) << text;
}

TEST_F(CliTest, FormulaLikeTextsAreWarnedOfOrGuarded) {
    // The doubled quotes are CSV escapes, so the first note reads =HYPERLINK("x"). The N0 column
    // holds a genuine -5, which must be neither counted nor guarded.
    const std::string input = write(
        "f.csv", "plate,N0,note\n1,-5,\"=HYPERLINK(\"\"x\"\")\"\n2,10,@SUM(A1)\n1,7,-a\n2,3,ok\n");
    RunResult r = run({"table", input, "--output", path("t.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    // The count is 3 of the 4 notes: =HYPERLINK("x"), @SUM(A1) and -a, where the minus is followed
    // by a letter.
    EXPECT_NE(r.err.find("warning: column 'note' holds 3 texts that a spreadsheet would run as a "
                         "formula"),
              std::string::npos)
        << r.err;
    // Without the guard the program only warns; the texts reach the table unchanged.
    EXPECT_EQ(column(table("t.csv"), "note"),
              (std::vector<std::string>{"=HYPERLINK(\"x\")", "@SUM(A1)", "-a", "ok"}));

    // With the guard the same table is written again over t.csv. The warning disappears because
    // the texts are now defused in the file itself.
    r = run({"table", input, "--output", path("t.csv"), "--csv-text-guard"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
    const std::vector<CsvRow> rows = table("t.csv");
    // An apostrophe goes before each flagged text and nowhere else, so "ok" stays as it is.
    EXPECT_EQ(column(rows, "note"),
              (std::vector<std::string>{"'=HYPERLINK(\"x\")", "'@SUM(A1)", "'-a", "ok"}));
    // The guard must leave numbers alone: an apostrophe before -5 would turn the value into text
    // for whoever reads the table next.
    EXPECT_EQ(column(rows, "N0"), (std::vector<std::string>{"-5", "10", "7", "3"}));
}

}  // namespace
}  // namespace velmora::cli_testing

namespace velmora::cli_testing {
namespace {

TEST_F(CliTest, AnExportReadsTheDecimalSeparatorItIsGiven) {
    // The commas are decimal signs here and the semicolons divide the fields. Only
    // --decimal-separator is passed; the field separator has to be found by the program.
    const std::string comma = write("comma.csv", "group;value\na;0,5\nb;1,5\n");
    const RunResult r =
        run({"export", comma, "--criteria", write("lt.txt", "value < 1\n"), "--variables", "value",
             "--output", path("e.xlsx"), "--decimal-separator", ","});
    EXPECT_EQ(r.code, 0) << r.err;
    // The criterion value < 1 keeps 0,5 and drops 1,5, which gives 1 of 2. The criteria file
    // itself writes its numbers without regard to the option, as 1 has no decimals.
    EXPECT_NE(r.err.find("velmora-cli: 1 of 2 cases exported\n"), std::string::npos) << r.err;
}

TEST_F(CliTest, TheWindowWithoutADisplaySaysSo) {
#ifndef VELMORA_WINDOW_PATH
    GTEST_SKIP() << "the window is not built in this tree";
#else
    // The variables are put back afterwards; the tests run on one thread.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        // The value is copied into a string before unsetenv, which may invalidate the pointer from
        // getenv. A variable that was not set is not saved and so stays unset afterwards.
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        // QT_QPA_PLATFORM goes as well, because it can select a Qt platform that needs no display,
        // and the window would then start.
        unsetenv(name);
    }
    const RunResult r = run_program({VELMORA_WINDOW_PATH});
    // The environment is restored directly after the run and before the checks, so the tests that
    // follow see it as it was whatever the outcome.
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err,
              "velmora: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
              "set); velmora-cli runs the same corrections without one\n");
#endif
}

}  // namespace
}  // namespace velmora::cli_testing
