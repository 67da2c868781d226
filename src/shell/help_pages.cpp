/*
 * Builds the built-in help as a fixed list of pages held in memory and finds the page that belongs
 * to a help topic. Each page carries a title, a topic number, a flag, a list of HTML or formula
 * blocks and a list of sub-pages. The list is made once, on the first request, and shared
 * read-only afterwards. A topic lookup returns a position in that same list, so the order of the
 * pages is part of the contract. Two further functions return the longer explanations of the
 * geometric mean and of the session factor, kept apart from the pages as single HTML strings.
 */
#include "shell/help_pages.h"

namespace velmora {
namespace {

// Makes a prose block by filling only the HTML member and leaving the formula row empty. Together
// with formulas() this keeps one rule for every block built here: a block holds either prose or a
// row of formulas, not both. The string is taken by value, so the temporary made from a literal is
// moved into the block without a second copy of a long text.
HelpBlock text(std::string html) {
    // The members are set by position, first the HTML and then the formula row. Swapping them in
    // the struct would need the same change here and in formulas().
    return HelpBlock{std::move(html), {}};
}

// Makes a block with one row of formulas and no prose. In the calls the outer braces are the row
// and each inner pair is one formula with its explanation, so a row with a single formula, such as
// the model itself, still needs both pairs. Formulas meant for separate rows go into separate
// calls, as on the principle sub-page, where the model stands in a row before its terms.
HelpBlock formulas(std::vector<HelpFormula> row) {
    // The first member stays an empty string, which tells this block apart from a prose block,
    // whose formula row is empty instead.
    return HelpBlock{{}, std::move(row)};
}

// Typeset pieces shared by several formulas.
const char* const kModel =
    "<i>Y</i><sub><i>ijs</i></sub> = <i>F</i><sub><i>s</i></sub> &middot; "
    "(&mu; + <i>C</i><sub><i>i</i></sub> + <i>&epsilon;</i><sub><i>ijs</i></sub>)";

// Appends the pages one by one; the order of the push_back calls becomes the order of the list and
// therefore the positions that help_page_for_topic() returns. Braced lists copy their elements
// into the containers, so one run duplicates all the text on its way in. That is the reason to
// call this from help_pages() only, where the result is kept.
std::vector<HelpPage> build_pages() {
    // Rules for all the text below: adjacent literals are joined without a separator, so a piece
    // that ends between words needs its own trailing space. A literal less-than or greater-than
    // sign is written as an entity, otherwise an HTML reader takes what follows for a tag. Symbols
    // such as Greek letters, arrows and roots are entities as well, which keeps the source plain
    // ASCII. Limits, defaults and menu names are mere words here; the compiler ties them to
    // nothing, so a change of behaviour has to be carried over by hand.
    std::vector<HelpPage> pages;

    // This page must stay first. Position 0 is what help_page_for_topic() returns both for topic 0
    // and for any topic it cannot find, so a page put in front of it would become the fallback for
    // unknown topics.
    pages.push_back(HelpPage{
        "overview",
        0,
        true,
        {
            text("<h2>FACTOR CORRECTION</h2>"
                 "<p>In a qPCR experiment that needs more than one plate, every plate (run, "
                 "session) has its own efficiency of reverse transcription, amplification and "
                 "detection. All observations of one plate are therefore multiplied by a factor "
                 "that belongs to that plate. This <b>between-run variation</b> is often larger "
                 "than the biological effects of interest.</p>"
                 "<p>Velmora estimates one <b>correction factor per session</b> from the "
                 "observations that sessions share: the same experimental condition (sample, "
                 "treatment, time point, target) measured on more than one plate. Every observed "
                 "value is then divided by the factor of its session. The factors multiply to 1, "
                 "so the corrected values stay on the scale of the input.</p>"
                 "<p>The factors are computed with the <b>ratio method</b>: a matrix of "
                 "between-session ratios, substitution of missing ratios through third sessions, "
                 "and a geometric mean per session. See the page <i>ratio method to estimate "
                 "factors</i>.</p>"
                 "<h3>In short</h3><ol>"
                 "<li>Read the data (<i>File</i> menu): one table with a row per reaction.</li>"
                 "<li>Choose the session, condition and value columns.</li>"
                 "<li>Optionally restrict the cases that feed the calculation.</li>"
                 "<li>Press <b>Calculate</b>: the corrected column <tt>r_</tt>&lt;value&gt; is "
                 "appended, and the factors and history are shown on their pages.</li>"
                 "<li>Save the results to Excel or to an RDML file.</li></ol>"
                 "<p>The <b>Help</b> menu always opens the page that fits what you did last.</p>"),
        },
        {}});

    // The ratio-method page is named here in italics, as plain text and not as a link. Renaming a
    // page therefore means searching the other texts for its old title; this one is also quoted on
    // the first page.
    pages.push_back(HelpPage{
        "reference",
        1,
        true,
        {
            text("<h2>Reference</h2>"
                 "<p>When you publish results corrected with this program, please cite the "
                 "method:</p><ul>"
                 "<li>Factor correction as a tool to eliminate between-session variation in "
                 "replicate experiments: application to molecular biology and retrovirology. "
                 "<i>Retrovirology</i> 2006, 3:2.</li>"
                 "<li>Removal of between-run variation in a multi-plate qPCR experiment. "
                 "<i>Biomolecular Detection and Quantification</i> 2015, 5:10-14.</li></ul>"
                 "<p>The matrix computations (geometric means of the ratio matrix, substitution "
                 "through third sessions) are carried out directly on the matrix as described on "
                 "the page <i>ratio method to estimate factors</i>; general background on "
                 "matrix routines: W.H. Press et al., <i>Numerical Recipes</i>, Cambridge "
                 "University Press.</p>"),
        },
        {}});

    // The one page that mixes prose with formula rows, all of it in the sub-pages. A formula with
    // two members has an ordinary explanation; one with a third member carries
    // kClickForExplanation and names the picture window to open. In the two-session example the
    // ratios 20/10, 40/10, 20/20 and 40/20 multiply to 16, and the fourth root is 2. The factor of
    // session 1 is then GM(1, 1/2) = 0.707 and that of session 2 GM(2, 1) = 1.414. The two-session
    // route includes the simpler one: with m equal to k the divisor is 1.
    pages.push_back(HelpPage{
        "ratio method to estimate factors",
        2,
        true,
        {text("<p>The ratio method estimates one factor per session from ratios between "
              "observations of the same condition in different sessions. The three sub-pages "
              "explain the model, the substitution of missing ratios, and what to do when the "
              "method fails.</p>")},
        {
            HelpSubPage{
                "principle",
                {
                    text("<h3>The model</h3><p>Observation <i>j</i> of condition <i>i</i> in "
                         "session <i>s</i> is the value expected without session variation, "
                         "multiplied by the factor of its session, plus measurement error. Point "
                         "at a formula to see what each term means.</p>"),
                    formulas({
                        {kModel,
                         "the measured value: the session factor times the value expected "
                         "without session variation, plus a random error"},
                    }),
                    formulas({
                        {"<i>F</i><sub><i>s</i></sub>",
                         "the factor of session s: multiplies every observation of that session"},
                        {"&mu; + <i>C</i><sub><i>i</i></sub>",
                         "the value expected without session variation: the overall mean plus "
                         "the effect of condition i"},
                        {"&mu;", "the overall mean of all conditions"},
                        {"&prod;<sub><i>s</i></sub> <i>F</i><sub><i>s</i></sub> = 1",
                         "constraint: the session factors multiply to 1, so the correction keeps "
                         "the scale of the data"},
                        {"&sum;<sub><i>i</i></sub> <i>C</i><sub><i>i</i></sub> = 0",
                         "constraint: the condition effects sum to 0"},
                        {"<i>&epsilon;</i><sub><i>ijs</i></sub> ~ N(0, &sigma;<sup>2</sup>)",
                         "the error: normally distributed with mean 0"},
                    }),
                    text("<h3>Ratios cancel the condition</h3><p>Two observations of the same "
                         "condition <i>i</i> in sessions <i>s</i> and <i>t</i> share &mu; + "
                         "<i>C</i><sub><i>i</i></sub>, so their ratio estimates the ratio of the "
                         "two session factors, whatever the condition is.</p>"),
                    formulas({
                        {"<i>r</i><sub><i>st</i></sub> = <i>Y</i><sub><i>ias</i></sub> / "
                         "<i>Y</i><sub><i>ibt</i></sub>",
                         "the ratio of two observed values of the same condition measured in "
                         "different sessions"},
                        {"= <i>F</i><sub><i>s</i></sub>(&mu; + <i>C</i><sub><i>i</i></sub> + "
                         "<i>&epsilon;</i>) / <i>F</i><sub><i>t</i></sub>(&mu; + "
                         "<i>C</i><sub><i>i</i></sub> + <i>&epsilon;</i>&prime;) &asymp; "
                         "<i>F</i><sub><i>s</i></sub> / <i>F</i><sub><i>t</i></sub>",
                         "in the ratio the additive part (overall mean plus condition effect) "
                         "cancels: only the ratio of the session factors remains"},
                        {"&times; (1 + <i>&delta;</i>), <i>&delta;</i> ~ Cauchy",
                         "the error term of the ratio: a ratio of two normal variables follows a "
                         "Cauchy-like distribution, which is why ratios are averaged as "
                         "geometric means, on the log scale"},
                    }),
                    text("<h3>The matrix of between-session ratios</h3><p>For every pair of "
                         "sessions the geometric mean of all ratios of included cases with the "
                         "same condition (every case of one session against every case of the "
                         "other, values above 0) gives the observed ratio "
                         "<i>R</i><sub><i>st</i></sub>. The factor of a session is the geometric "
                         "mean of its ratios to all sessions, itself included. Click the "
                         "formulas beside the matrix for an explanation.</p>"),
                    formulas({
                        {"<table cellspacing='8'><tr><td>1</td><td><i>R</i><sub>12</sub></td>"
                         "<td>&hellip;</td><td><i>R</i><sub>1<i>n</i></sub></td></tr>"
                         "<tr><td><i>R</i><sub>21</sub></td><td>1</td><td>&hellip;</td>"
                         "<td><i>R</i><sub>2<i>n</i></sub></td></tr>"
                         "<tr><td>&#8942;</td><td></td><td>&#8945;</td><td>&#8942;</td></tr>"
                         "<tr><td><i>R</i><sub><i>n</i>1</sub></td><td><i>R</i><sub><i>n</i>2"
                         "</sub></td><td>&hellip;</td><td>1</td></tr></table>",
                         "the matrix of between-session ratios: R_st estimates F_s / F_t, the "
                         "diagonal is 1 and R_ts = 1 / R_st"},
                        {"<i>R</i><sub><i>st</i></sub> = GM(<i>r</i><sub><i>st</i></sub>)",
                         kClickForExplanation, PictureWindow::geom_def},
                        {"GM(<i>x</i>) = (<i>x</i><sub>1</sub> &middot; &hellip; &middot; "
                         "<i>x</i><sub><i>k</i></sub>)<sup>1/<i>k</i></sup>",
                         kClickForExplanation, PictureWindow::geom_def},
                        {"<i>F</i><sub><i>s</i></sub> = GM<sub><i>t</i></sub>"
                         "(<i>R</i><sub><i>st</i></sub>)",
                         kClickForExplanation, PictureWindow::geom_column},
                        {"<i>Y</i>&prime;<sub><i>ijs</i></sub> = <i>Y</i><sub><i>ijs</i></sub> "
                         "/ <i>F</i><sub><i>s</i></sub>",
                         kClickForExplanation, PictureWindow::geom_column},
                    }),
                    text("<h3>Example</h3><p>Two sessions, one condition: values 10 and 20 in "
                         "session 1, 20 and 40 in session 2. The four ratios of session 2 to "
                         "session 1 are 2, 4, 1 and 2; their geometric mean is "
                         "<i>R</i><sub>21</sub> = 2. The factors are 1/&radic;2 for session 1 "
                         "and &radic;2 for session 2 (product 1), and the corrected values are "
                         "10&radic;2 and 20&radic;2 in both sessions.</p>"),
                }},
            HelpSubPage{
                "substitution",
                {
                    text("<h3>Missing ratios</h3><p>Two sessions that share no condition have no "
                         "observed ratio: the cell of the matrix is missing (shown as -1 on the "
                         "page <i>observed and substituted ratios</i>). Such a ratio can still be "
                         "derived through other sessions.</p>"
                         "<h3>Through a third session</h3><p>If sessions <i>p</i> and <i>q</i> "
                         "both share conditions with session <i>k</i>:</p>"),
                    formulas({
                        {"<i>R</i><sub><i>pq</i></sub> = <i>R</i><sub><i>pk</i></sub> &middot; "
                         "<i>R</i><sub><i>kq</i></sub>",
                         "(F_p / F_k) (F_k / F_q) = F_p / F_q"},
                    }),
                    text("<h3>Through two sessions</h3><p>More generally every route "
                         "<i>p</i> &rarr; <i>m</i> &rarr; <i>k</i> &rarr; <i>q</i> with known "
                         "ratios gives an estimate:</p>"),
                    formulas({
                        {"<i>R</i><sub><i>pq</i></sub> = <i>R</i><sub><i>pm</i></sub> &middot; "
                         "<i>R</i><sub><i>kq</i></sub> / <i>R</i><sub><i>km</i></sub>",
                         "(F_p / F_m)(F_k / F_q) / (F_k / F_m) = F_p / F_q"},
                    }),
                    text("<p>The substituted ratio is the geometric mean of the estimates of all "
                         "such routes. Substitution runs in two rounds: the first uses only "
                         "observed ratios; when cells remain missing, a second round also uses "
                         "the ratios substituted so far, so chains of sessions can be bridged. "
                         "The ratio page shows the final matrix: cell (column <i>x</i>, row "
                         "<i>y</i>) is the ratio of the column's session to the row's "
                         "session.</p>"),
                }},
            HelpSubPage{
                "when the ratio method fails",
                {text("<h3>Substitution failed</h3><p>When sessions fall into groups that share "
                      "no condition at all, no route connects them and their ratio cannot be "
                      "determined. The program then reports <i>substitution failed</i> and "
                      "shows the page <i>observed and substituted ratios</i>: OK marks pairs with "
                      "a ratio, -1 pairs without one, <i>empty</i> an empty session and - the "
                      "diagonal.</p><p><b>What to do:</b> find the sessions marked -1 against "
                      "each other and add observations that link them, for example a reference "
                      "sample measured on every plate (an inter-run calibrator). Check also that "
                      "the condition column is right: a condition that is spelled differently "
                      "on two plates (case and blanks count) is two conditions.</p>"
                      "<h3>Negative values</h3><p>Factors are estimated from ratios, so values "
                      "must not be negative. A negative value stops the calculation with a "
                      "message naming the column and session. Remove or correct it, or use the "
                      "selection to leave the case out.</p>"
                      "<h3>Zero values</h3><p>A zero cannot enter a ratio; it is ignored (with "
                      "one message per calculation). Zeros often stand for <i>not detected</i>; "
                      "consider coding them as missing values instead.</p>"
                      "<h3>Empty sessions</h3><p>A session without any included case with a value "
                      "above 0 is empty: it gets no factor, its cases no corrected value, and "
                      "the page <i>no. of values / session</i> shows the counts.</p>")}},
        }});

    // The flag is false here, as on the three other pages whose text says that the program does
    // the task another way or not at all. The claim that both methods agree on complete data can
    // be checked with 10 and 40 in session 1 against 20 and 80 in session 2. The session means on
    // the log scale correspond to 20 and 40 around 28.28, which gives 0.707 and 1.414. The ratio
    // method finds 2 for both conditions and from that the same two factors.
    pages.push_back(HelpPage{
        "max.likelihood",
        3,
        false,
        {text("<p>An alternative to the ratio method estimates the factors by maximum "
              "likelihood: all factors and condition means are fitted together to the logarithms "
              "of the data. This version computes factors with the ratio method only; the "
              "sub-pages explain how the two approaches relate.</p>")},
        {
            HelpSubPage{"principle",
                        {text("<p>On the log scale the model becomes additive: ln <i>Y</i> = ln "
                              "<i>F</i><sub><i>s</i></sub> + ln(&mu; + "
                              "<i>C</i><sub><i>i</i></sub>) + error. A least-squares fit of "
                              "session and condition effects to ln <i>Y</i> is the maximum "
                              "likelihood solution for log-normal errors. With complete data "
                              "(every condition in every session) it gives the same factors as "
                              "the ratio method.</p>")}},
            HelpSubPage{"results page",
                        {text("<p>Whatever the method, the results appear on the pages "
                              "<i>factors</i> (one factor per session and their product) and "
                              "<i>history</i> (one line per correction). The corrected values "
                              "are the new column <tt>r_</tt>&lt;value&gt; of the data "
                              "table.</p>")}},
            HelpSubPage{"when maximum likelihood fails",
                        {text("<p>A fit fails for the same reason as the substitution: when "
                              "groups of sessions share no condition, the ratio between the "
                              "groups is not determined by the data. Add linking observations "
                              "(a calibrator on every plate) or correct the groups "
                              "separately.</p>")}},
        }});

    // The steps are an ordered HTML list, so a step can be inserted without renumbering. The
    // advice to use N0 and not Cq follows from N0 = threshold / E to the power Cq. Dividing N0 by
    // a factor F is the same as adding log F / log E to Cq, so with F = 2 and E = 2 the shift is
    // one whole cycle. A factor on the quantity is thus an offset on Cq, and dividing Cq itself
    // would be a different operation.
    pages.push_back(HelpPage{
        "practice",
        4,
        true,
        {text("<h2>Factor correction in practice</h2><ol>"
              "<li><b>Prepare your data</b> as one table with a header row and one row per "
              "reaction: a column for the plate (session), one or more columns that describe the "
              "condition (sample, treatment, target), and the value to correct, preferably the "
              "starting quantity N0 (not Cq: the correction is multiplicative on the linear "
              "scale).</li>"
              "<li><b>Read the data</b> with <i>File &gt; Read data from Excel</i> or <i>Read "
              "Data from RDML</i>. Further plates can be added; each added block or file becomes "
              "a run of its own (columns <tt>RunFC</tt> or <tt>Run</tt>).</li>"
              "<li><b>Define the correction</b> on the page <i>Definition of factor "
              "correction</i>: session column, condition column(s), value column, and the "
              "missing-value code.</li>"
              "<li><b>Select</b> the reactions that may feed the calculation (for example, "
              "leave out no-template controls) on the selection page; choose whether the "
              "factors are applied to all valid cases or to the included cases only.</li>"
              "<li><b>Calculate</b>. Check the page <i>factors</i>: factors far from 1 point to "
              "plates that differ strongly; check <i>no. of values / session</i> for sessions "
              "with few valid values.</li>"
              "<li><b>Save</b> the corrected values to Excel or RDML.</li></ol>"
              "<p>Design tip: the more conditions the plates share, the better the factors. A "
              "common reference sample on every plate guarantees that every pair of plates is "
              "linked.</p>")},
        {}});

    // The text asks for two things about links because the first does not imply the second. With
    // sessions 1 and 2 sharing a condition, and 3 and 4 sharing another, every session has a
    // partner, yet no route leads from the first pair to the second. The cost of comparing pairs
    // grows with the product of the session sizes: two plates of 96 cases give up to 9216
    // comparisons, and ten such plates, with 45 pairs of plates, up to 414720.
    pages.push_back(HelpPage{
        "limitations",
        5,
        true,
        {text("<h2>Limitations</h2><ul>"
              "<li>The correction removes <b>multiplicative</b> variation per session. Additive "
              "offsets or variation that differs between conditions within a plate are not "
              "removed.</li>"
              "<li>Values must be zero or positive. Negative values stop the calculation; zeros "
              "are ignored in the ratios.</li>"
              "<li>Every session must share at least one condition with another session, and "
              "all sessions must be connected through such links; otherwise the substitution "
              "fails.</li>"
              "<li>Condition texts are compared exactly (case and blanks count). Make sure the "
              "same sample has the same name on every plate.</li>"
              "<li>Session, condition and selection columns should hold discrete codes; the "
              "program asks when a chosen column contains decimal points.</li>"
              "<li>The calculation compares every pair of cases of two sessions, so very large "
              "tables take time.</li></ul>")},
        {}});

    // Last page whose topic number equals its position in the list. The run column is called RunFC
    // here and Run for RDML input; the practice page mentions both names, so the three texts have
    // to change together. The default missing-value code of -999 is quoted again on the curve
    // analysis page as the N0 of a reaction without a Cq.
    pages.push_back(HelpPage{
        "read data from Excel",
        6,
        true,
        {text("<h2>Reading data from Excel</h2>"
              "<p>Workbooks are opened in the program itself: <i>File &gt; Open workbook</i> "
              "opens an .xlsx, .ods or .csv file (or drop the file on the window), and "
              "<i>File &gt; Workbooks</i> shows every open workbook and its sheets. When no "
              "workbook is open, the read item first offers to open one.</p>"
              "<p><i>File &gt; Read data from Excel</i> reads a rectangular block of a sheet of "
              "an open workbook: the first row holds the column names, the rows below one "
              "reaction each. Choose the book, the sheet and the block in the dialog; drag over "
              "the sheet shown there to choose the block, or type its columns and rows. "
              "Empty cells receive the missing-value code (default -999).</p>"
              "<p>The data table shows the columns <tt>case</tt> (the reading order, kept when "
              "the table is sorted) and <tt>included</tt> in front of your variables.</p>"
              "<p><i>File &gt; Add data from Excel</i> appends a further block with the same "
              "columns, for example the next plate. The blocks are numbered in the new column "
              "<tt>RunFC</tt>, which then serves as the session column.</p>")},
        {}});

    // Takes its topic from a named constant instead of a plain number, and it stands between
    // topics 6 and 7. From here on the position in the list runs ahead of the plain numbers by
    // one. The value of the constant must differ from the topics of the other pages, because the
    // lookup stops at the first match and a shared number would hide the later page.
    pages.push_back(HelpPage{
        "read data from RDML",
        HelpTopic::read_rdml,
        true,
        {text("<h2>Reading data from RDML</h2>"
              "<p><i>File &gt; Read Data from RDML</i> reads an RDML 1.2 file (an .rdml archive "
              "holding the XML document). Each reaction becomes a row with its sample, target "
              "and annotation columns, and the columns <tt>Nq threshold</tt>, <tt>Mean PCR "
              "E</tt>, <tt>Cq</tt> and <tt>N0</tt>. Files of RDML 1.0 or 1.1 are refused.</p>"
              "<p><i>Add Data From RDML</i> appends further files; they are numbered in the "
              "column <tt>Run</tt>, which becomes the session column, with <tt>N0</tt> as value "
              "column. The PCR efficiencies are pooled per amplicon and the samples are grouped "
              "into unique tissues by their annotations.</p>")},
        {}});

    // Topic 7 at position 8. Code that has a topic must therefore go through help_page_for_topic()
    // and must not use the number as an index, which would show the RDML page in this case.
    pages.push_back(HelpPage{
        "choose session and condition",
        7,
        true,
        {text("<h2>Session, condition and value</h2><ul>"
              "<li><b>session column</b>: identifies the plate or run of each reaction.</li>"
              "<li><b>condition column</b>: identifies what was measured, so that equal "
              "conditions in different sessions can be compared. Choose <i>all one "
              "condition</i> when every reaction measures the same thing. Choosing further "
              "columns combines them (see <i>combining conditions</i>).</li>"
              "<li><b>value column</b>: the values to correct. They must be numeric; a column "
              "with other characters is refused with <i>illegal character found</i>.</li>"
              "<li><b>missing values</b>: the code that marks a missing value; such values are "
              "not used and not corrected.</li></ul>"
              "<p>Session and condition columns should contain codes, not measurements: when a "
              "chosen column contains decimal points the program asks whether you still want "
              "to use it. <b>Calculate</b> becomes available once session and value columns "
              "are chosen.</p>")},
        {}});

    // The quoting example shows two combinations that collide. The texts "A / B" and "C" join to A
    // / B / C, and so do "A" and "B / C", although they are different conditions. With each text
    // in quotes the two names differ again. The backslashes before the quotes belong to the C++
    // literal and do not appear in the help.
    pages.push_back(HelpPage{
        "combining conditions",
        8,
        true,
        {text("<h2>Combining conditions</h2>"
              "<p>Often a condition is described by several columns, for example sample and "
              "target. Choose each of them in turn in the condition drop-down; they are listed "
              "under the chosen conditions. The program then builds the column "
              "<tt>comb_cond</tt>, which names each combination by the texts of the chosen "
              "columns joined with \" / \" (<tt>liver / 24h</tt>), and uses it as the "
              "condition. Two reactions share a condition only when all chosen columns "
              "agree. Where two combinations would read alike (a text that holds \" / \" "
              "itself), both show their texts in double quotes (<tt>\"A / B\" / \"C\"</tt> "
              "beside <tt>\"A\" / \"B / C\"</tt>); a name that is still alike another, or "
              "alike the missing-value code, gets a number in brackets.</p>"
              "<p><b>remove condition</b> takes the selected column off the list; "
              "the combination is rebuilt at the next calculation.</p>")},
        {}});

    // The operator for "not equal" is spelled with two entities, since the bare signs would read
    // as an empty tag. Criteria on this page have no joining operators: a reaction must meet all
    // of them. That is the main difference from the case export page, where each further line
    // brings its own operator, and the reason why the two descriptions should not be merged.
    pages.push_back(HelpPage{
        "selection",
        9,
        true,
        {text("<h2>Selection of reactions</h2>"
              "<p>Criteria restrict the reactions that feed the calculation of the factors. "
              "Choose a variable, an operator (= or &lt;&gt;) and a value and add the "
              "criterion; a reaction is included when it meets every criterion (up to 12 "
              "criteria). At every calculation the program adds its own <i>system</i> criteria "
              "that leave out reactions with the missing-value code in the session, condition "
              "or value column.</p>"
              "<p>The column <tt>included</tt> of the data table shows the result (1 or 0) "
              "after a calculation.</p>"
              "<p><b>apply factors to</b>: <i>ALL valid cases</i> corrects every case with a "
              "valid value, also those not used to estimate the factors (for example samples "
              "measured once); <i>included cases ONLY</i> corrects just the included ones.</p>")},
        {}});

    // Another page with the flag set to false. Its text sends the reader to a second calculation
    // with a different value column, which is a separate estimate: the factors then come from the
    // ratios of that column and need not equal those found before.
    pages.push_back(HelpPage{
        "apply also",
        10,
        false,
        {text("<h2>Applying factors to other columns</h2>"
              "<p>Factors estimated from one value column describe the plates, so they may be "
              "applied to other columns measured on the same plates. In this version every "
              "calculation corrects the chosen value column; calculate again with another value "
              "column to correct it too.</p>")},
        {}});

    // A small case for the text: with two sessions and factors 0.5 and 2 the product is 1. A value
    // of 30 from the session with factor 2 becomes 15, and a value of 30 from the other becomes
    // 60. The product is described as 1 up to rounding because the factors are floating-point
    // results of roots or logarithms, so an exact 1 cannot be promised.
    pages.push_back(HelpPage{
        "factors and history",
        11,
        true,
        {text("<h2>Factors and history</h2>"
              "<p>The page <i>factors</i> holds a pair of columns per correction: the session "
              "and its factor, with the session and value columns above and the product of the "
              "factors below (1 up to rounding). A factor above 1 means the plate measured "
              "high; its values are divided by the factor.</p>"
              "<p>The page <i>history</i> lists every correction with its columns, method and "
              "result column, so a sequence of corrections can be reproduced.</p>"
              "<p>The corrected values are appended as the column <tt>r_</tt>&lt;value "
              "column&gt;; empty sessions and missing values get no corrected value.</p>")},
        {}});

    // The text offers to restore the reading order because the calculation leaves the rows sorted
    // by session. The case number is what makes this possible: it is given at reading and stays
    // with its row, so an ascending sort on it brings back the original sequence. The data page
    // for Excel input describes the same column and has to agree with this one.
    pages.push_back(HelpPage{
        "save to Excel",
        12,
        true,
        {text("<h2>Saving to Excel</h2>"
              "<p><i>File &gt; Save corrected N0 to Excel</i> writes the results into one block of "
              "a sheet of an open workbook: a title with the program version and the date, the "
              "table of correction factors, the correction history and the data table with "
              "all corrected columns. The data can first be put back into the order in which "
              "they were read (ascending <tt>case</tt> number), since the calculation sorts "
              "the rows by session.</p>"
              "<p>The written sheet appears in the window <i>Workbooks</i>. <i>File &gt; Save "
              "workbook as .xlsx</i> saves the active workbook to a file; the saved file keeps "
              "the values and the number formats the program set, not the formulas and the "
              "styling of a file the workbook was opened from.</p>")},
        {}});

    // Kept as a page of its own, with the flag set to false, so that topic 13 leads to the detour
    // through a .csv workbook. Without an entry for it the lookup would fall back to the first
    // page and the reader would find no hint.
    pages.push_back(HelpPage{
        "open text file",
        13,
        false,
        {text("<h2>Opening a text file</h2><p>This version reads data from workbooks and "
              "RDML. To use a text file of comma-, semicolon- or tab-separated values, open it "
              "with <i>File &gt; Open workbook</i> as a .csv file and read the block from "
              "there.</p>")},
        {}});

    // Follows the same pattern as the page on opening a text file: the entry answers topic 14 with
    // a way around, here from the workbook to an .xlsx file and on to a spreadsheet application.
    pages.push_back(HelpPage{
        "save to text file",
        14,
        false,
        {text("<h2>Saving to a text file</h2><p>Save the results to a workbook, save that as "
              ".xlsx and use a spreadsheet application to write a text file.</p>")},
        {}});

    // The formula solves r_N0 times E to the power CqCorr = 1 for CqCorr. The term log 1 is zero
    // and is written out only to show the threshold. The base of the logarithm cancels in the
    // quotient. For r_N0 = 0.001 and E = 2 it gives 3 / 0.301, about 9.97 cycles. A quantity of
    // zero or below has no logarithm, which is why such reactions get -1 instead of a Cq.
    pages.push_back(HelpPage{
        "save to RDML",
        15,
        true,
        {text("<h2>Saving to RDML</h2>"
              "<p>After a correction the corrected starting quantities can be written as an "
              "RDML 1.2 or 1.1 file. Because RDML stores Cq values, the program computes one "
              "mean PCR efficiency <i>E</i> per amplicon over all plates and converts each "
              "corrected N0 into an efficiency-corrected Cq:</p>"
              "<p align='center'><i>CqCorr</i> = (log 1 &minus; log <i>r_N0</i>) / "
              "log <i>E</i></p>"
              "<p>the number of cycles in which the corrected quantity grows to the threshold "
              "1 at efficiency <i>E</i>. Reactions without a positive N0 get -1. Samples are "
              "grouped "
              "into unique tissues by their annotation columns. The page <i>Save Results to "
              "RDML</i> runs the checks in order and enables <b>Create RDML File</b> when all "
              "pass.</p>")},
        {}});

    // The three examples can be checked with single reactions. GAPDH with a Cq of 25 makes A true
    // and B and C false: the first expression holds, the second fails and the third holds. GAPDH
    // with a Cq of 18 makes A and C true: the first two hold and the third fails, since B or C is
    // now true. In the third example OR is applied before NOT, so the negation covers both lines.
    // Any change to the order of the operators must be followed by new results in all three
    // examples.
    pages.push_back(HelpPage{
        "case export",
        HelpTopic::case_export,
        true,
        {text("<h2>Case export</h2>"
              "<p>The page <i>export options</i> (start the program with the argument "
              "<tt>x</tt>) writes the cases that criteria select, with the variables you "
              "choose, into three new sheets of the active workbook: <tt>NAME_info</tt>, "
              "<tt>NAME_data</tt> and <tt>NAME_code</tt>.</p>"
              "<h3>1. select cases</h3>"
              "<p>A criterion line is a variable, an operator (=, &lt;&gt;, &lt;, &lt;=, "
              "&gt;=, &gt;) and one or more values; a line holds for a case when it holds "
              "for at least one of its values. = and &lt;&gt; compare texts exactly (letter "
              "case counts); the other four compare numbers. An empty cell or the "
              "missing-value code satisfies no numeric criterion. Each further line begins "
              "with the operator that joins it to the lines before it.</p>"
              "<h3>(AND) against AND</h3>"
              "<p>The joining operators are applied in this order: first <b>(AND)</b>, then "
              "<b>(OR)</b>, then <b>AND</b>, then <b>OR</b>, and <b>NOT</b> (and not) last; "
              "operators of the same kind go from left to right. An operator in parentheses "
              "therefore binds more tightly than the same operator without them, as if the "
              "two lines it joins stood in brackets.</p>"
              "<p><b>Worked example.</b> Three lines: A <i>target = GAPDH</i>, B <i>target = "
              "ACTB</i>, C <i>Cq &lt; 20</i>.</p><ul>"
              "<li>A, <b>OR</b> B, <b>AND</b> C gives A or (B and C): every GAPDH reaction, "
              "and the ACTB reactions with a Cq below 20.</li>"
              "<li>A, <b>(OR)</b> B, <b>AND</b> C gives (A or B) and C: the GAPDH and the "
              "ACTB reactions, each with a Cq below 20.</li>"
              "<li>A, <b>NOT</b> B, <b>OR</b> C gives A and not (B or C): the GAPDH "
              "reactions without a Cq below 20.</li></ul>"
              "<p>Every save appends the columns <tt>criterion1</tt>, <tt>criterion2</tt>, "
              "&hellip; (1 where a line holds) and <tt>exported</tt> to the data table, so "
              "you can check which lines chose a case. <b>Export All</b> exports every "
              "case.</p>"
              "<h3>2. select variables</h3>"
              "<p>Choose the variables to export and, where a text variable is to become "
              "numbers, press <b>code &gt;</b> on it: its texts are numbered 1, 2, &hellip; "
              "in a new column <tt>c_</tt>NAME, listed under <i>coded variables</i>, and the "
              "sheet <tt>NAME_code</tt> lists the codes.</p>"
              "<h3>3. export to Excel</h3>"
              "<p>Give the sheet name (default <tt>FC_</tt> and the date) and press "
              "<b>Save to Excel</b>; the number of exported rows is shown. The command "
              "line does the same with <tt>velmora-cli export</tt>.</p>")},
        {}});

    // The need for several shared conditions follows from leaving one out at a time: n shared
    // conditions give n recomputed sets of factors, and the spread is taken over those. If a
    // session hangs on a single shared condition, leaving that one out cuts the session off, so
    // there is nothing to compute its factor from. The figures in this text, such as the 500
    // rounds, the 95 % and the limit of 2 shared conditions for a weak tie, are literals and have
    // to follow the calculation by hand.
    pages.push_back(HelpPage{
        "Pictures and intervals",
        HelpTopic::pictures,
        true,
        {text("<h2>Pictures and intervals</h2>"
              "<p>After every calculation the page <i>Pictures</i> shows:</p><ul>"
              "<li><b>Factors</b>: a bar per session on a log axis around 1, with its 95 % "
              "interval; the label gives the cases used and the sessions it shares "
              "conditions with.</li>"
              "<li><b>Before and after</b>: the values of one condition (chosen above the "
              "picture) per session, before and after the correction.</li>"
              "<li><b>Ratios</b>: the ratio table as a heat map, row session over column "
              "session. The colour says how a ratio was obtained (observed, substituted in "
              "round 1 or 2, failed, empty session); the darker the cell, the further the "
              "ratio is from 1, as the colour scale beside it shows. Point at a cell for "
              "its value.</li>"
              "<li><b>Cq</b>: the efficiency-corrected Cq against Cq per amplicon, for "
              "data with these columns.</li>"
              "<li><b>Design</b>: the sessions as nodes and the conditions they share as "
              "links, as wide as the number shared. Weakly tied sessions (2 shared "
              "conditions or fewer) are orange, sessions not connected to the largest group "
              "red: their factors cannot be trusted.</li></ul>"
              "<p>Each picture can be exported as PNG or SVG or copied.</p>"
              "<h3>How well a factor is known</h3>"
              "<p>The interval of a factor comes from the spread between the shared "
              "conditions: each shared condition is left out once and the factors are "
              "computed again (a jackknife), and the interval is the Student <i>t</i> "
              "interval of that spread, drawn in 500 bootstrap rounds. It needs several "
              "shared conditions: with fewer than about 10 it rests on few values, and a "
              "session that hangs on one or two shared conditions gets no bounds (a dashed "
              "bar). The intervals are computed while you look at the pictures and never "
              "change the factors.</p>")},
        {}});

    // The contents are announced as being "in this order", so the sentence is a promise about
    // sequence and not just a list. A section added to or moved in the report needs the same move
    // here. The two command-line options are quoted literally and must match what the command line
    // accepts.
    pages.push_back(HelpPage{
        "the HTML report",
        HelpTopic::report,
        true,
        {text(
            "<h2>The report</h2>"
            "<p><i>File &gt; Save report...</i> writes one self-contained page (HTML) or a "
            "PDF of the last calculation, for a reviewer or a lab notebook. It holds, in "
            "this order: a summary with its verdict (corrected, corrected with warnings, "
            "or failed and why), a methods paragraph made from what the run did, ready to "
            "paste into a paper, the design of the sessions, the input files with their "
            "SHA-256 checksums, the definition, the warnings, the factors with their "
            "intervals, the factor table, the history, the ratio table with the origin of "
            "every ratio, and the pictures.</p>"
            "<p>Numbers show 4 significant digits; pointing at one in a browser shows all "
            "of them. The page needs no network and runs no scripts. The PDF is laid out "
            "for the paper chosen in <i>Edit &gt; Settings</i> (A4, Letter or the locale's), with "
            "numbered pages and the checksums in an appendix.</p>"
            "<p>The report is offered only while the results belong to the current "
            "definition: after a change, press <b>Calculate</b> first. The command line "
            "writes the same with <tt>--report-html</tt> and <tt>--report-pdf</tt>.</p>")},
        {}});

    // The quotes inside the commands are part of what the user types. In a common Unix shell an
    // unquoted semicolon ends the command, so the accept string would be cut off after the pipe
    // name. The name velmora stands in the sentence above the commands and in both of them; all
    // three have to change together, because the office and the program meet only if they use the
    // same name.
    pages.push_back(HelpPage{
        "LibreOffice Calc",
        HelpTopic::calc_link,
        true,
        {text("<h2>Working with a running LibreOffice Calc</h2>"
              "<p>Velmora reads and writes its workbooks itself (<i>Spreadsheet: built-in "
              "workbooks</i>) or the documents open in a running LibreOffice Calc "
              "(<i>File &gt; Spreadsheet &gt; Spreadsheet: running LibreOffice Calc</i>). "
              "With Calc every read, add, save and export goes to the office's open "
              "documents; the status bar shows the choice.</p>"
              "<h3>Start an office that listens</h3>"
              "<p>Velmora attaches to an office that was started to listen on the pipe "
              "<tt>velmora</tt>:</p>"
              "<pre>soffice --accept=\"pipe,name=velmora;urp;\"</pre>"
              "<p>To keep the office out of sight, as on a server, start it headless:</p>"
              "<pre>soffice --headless --accept=\"pipe,name=velmora;urp;\" --norestore</pre>"
              "<p>Another pipe name, or a port on 127.0.0.1, is set in the box <i>Office pipe "
              "or port</i> of <i>Edit &gt; Settings</i>; for the port 2002 start the office "
              "with <tt>--accept=\"socket,host=127.0.0.1,port=2002;urp;\"</tt>. When no "
              "office answers, the action ends with <i>first start LibreOffice Calc</i> and "
              "the command to start one.</p>"
              "<p>While the office does not answer a call, Velmora asks every five seconds "
              "whether to keep waiting; giving up ends the action and leaves the tables as "
              "they were. The command line uses the office with <tt>--office NAME</tt>.</p>")},
        {}});

    // N0 follows from the threshold, the efficiency and the Cq: with threshold 1, efficiency 2 and
    // a Cq of 10 it is 1/1024, about 0.00098. The RDML saving page uses the inverse of this with
    // the threshold fixed at 1, and gets 10 back from the same number. Without a Cq the expression
    // has no value, hence the missing-value code in its place.
    pages.push_back(HelpPage{
        "curve analysis",
        HelpTopic::curve_analysis,
        true,
        {text("<h2>Amplification curve analysis</h2>"
              "<p>An RDML file straight from an instrument often holds only the raw "
              "amplification curves (fluorescence per cycle), without efficiencies or "
              "thresholds. Velmora then analyses the curves itself, per target and run, by "
              "the window-of-linearity method: a baseline per reaction, the log-linear phase "
              "found, one window of linearity per target, each reaction's efficiency from "
              "its slope inside that window, the target's mean efficiency, a quantification "
              "threshold and a Cq per reaction. N0 follows as threshold / "
              "efficiency<sup>Cq</sup>.</p>"
              "<p>The choice <i>Analyse amplification curves</i> on the RDML page says when: "
              "<i>when values are missing</i> (the default), <i>always</i>, or "
              "<i>never</i>. Analysed rows get the columns <tt>amplification</tt>, "
              "<tt>plateau</tt>, <tt>baseline error</tt> and <tt>efficiency outlier</tt> (1 "
              "or 0). A reaction without amplification, or one that never reaches the "
              "threshold, has no Cq and gets N0 -999, which the selection leaves out; the "
              "message after reading counts them.</p>"
              "<p>Check the columns before you correct: a plateau that was not reached or a "
              "baseline error makes a reaction's N0 less reliable, and an efficiency outlier "
              "deserves a look at its curve.</p>")},
        {}});

    // Last entry of the list. A new page added after this one leaves the existing positions as
    // they are, while one inserted further up moves everything behind it. The text stresses that
    // results are not stored, since that explains why opening an analysis reads the inputs and
    // calculates again, and why a changed input can lead to other factors.
    pages.push_back(HelpPage{
        "saving an analysis",
        HelpTopic::saved_analysis,
        true,
        {text("<h2>Saving an analysis</h2>"
              "<p><i>File &gt; Save analysis&hellip;</i> saves what makes up the analysis, not "
              "its results, in a <tt>.velmora</tt> file: the input files by path with their "
              "checksums, the blocks read, the definition, the selection criteria, the "
              "export criteria and the chosen spreadsheet.</p>"
              "<p><i>File &gt; Open analysis&hellip;</i> reads the inputs again, says by name "
              "which one "
              "has changed or is missing, and calculates again, so the factors are always "
              "those of the inputs as they are now. The same inputs give the same factors on "
              "another computer.</p>")},
        {}});

    // The local list is handed over without copying its 23 pages. After this point nothing in the
    // code adds, removes or reorders entries, which is what keeps a position found earlier valid.
    return pages;
}

}  // namespace

// Gives access to the one list of pages. The caller gets a reference to constant data, so it can
// keep the reference, or a position in the list, for as long as the program runs normally, but
// cannot alter a page.
const std::vector<HelpPage>& help_pages() {
    // A static local is initialised when control first passes here, and the language guarantees
    // that this happens once even when several threads arrive together. If building the list
    // throws, for instance for lack of memory, the variable counts as not initialised and the next
    // call tries again.
    static const std::vector<HelpPage> pages = build_pages();
    // Returned by reference on purpose; returning by value would copy all the help text for every
    // caller, including each topic lookup.
    return pages;
}

// Translates a topic number into a position in help_pages(), by a linear search that stops at the
// first page with that topic. Topic 8, for example, is found at position 9, because the RDML page
// has been placed among the plain numbers. The result is a valid index for any input, since a
// failed search gives 0. A caller can therefore not tell an unknown topic from topic 0.
int help_page_for_topic(int topic) {
    // The ampersand matters: a plain auto would copy the whole list on every lookup.
    const auto& pages = help_pages();
    // Counts positions instead of iterating over the pages, because the position is the result.
    for (size_t i = 0; i < pages.size(); ++i) {
        // A negative topic matches no page, whatever numbers the pages carry, and so ends at the
        // fallback. The cast is harmless for a list of this size, where the position is far below
        // the range of int.
        if (topic >= 0 && pages[i].topic == topic) return static_cast<int>(i);
    }
    // Reached for a negative topic and for one that no page carries. Returning a real position
    // instead of -1 spares callers a check before they index the list.
    return 0;
}

// Explains the subject of the two formulas that carry PictureWindow::geom_def on the principle
// sub-page: the geometric mean itself and the ratio R_st formed with it. The text stands apart
// from the page blocks, so the wording here and the formulas there have to be kept in step by
// hand.
const std::string& geom_def_html() {
    // The logarithmic form gives the same result as the root: for 2 and 8 the mean of the
    // logarithms is 1.386, and its exponential is 4, the square root of 16. It also shows why only
    // values above 0 can take part, as zero has no logarithm. In the example with 2 and 1/2 the
    // product is 1, while the arithmetic mean is 2.5 / 2 = 1.25.
    static const std::string html =
        "<h3>The geometric mean</h3>"
        "<p>GM(<i>x</i><sub>1</sub>, &hellip;, <i>x</i><sub><i>k</i></sub>) = "
        "(<i>x</i><sub>1</sub> &middot; <i>x</i><sub>2</sub> &middot; &hellip; &middot; "
        "<i>x</i><sub><i>k</i></sub>)<sup>1/<i>k</i></sup> = exp( (ln <i>x</i><sub>1</sub> + "
        "&hellip; + ln <i>x</i><sub><i>k</i></sub>) / <i>k</i> )</p>"
        "<p>Ratios are averaged geometrically because a ratio and its inverse must average to "
        "1: GM(2, 1/2) = 1, while the arithmetic mean would be 1.25. The geometric mean is "
        "the ordinary mean on the log scale.</p>"
        "<p><i>R</i><sub><i>st</i></sub> is the geometric mean of the ratios of all pairs of "
        "cases with the same condition, one in session <i>s</i> and one in session "
        "<i>t</i>.</p>";
    // The string is static, so the reference outlives the call and repeated requests return the
    // same object.
    return html;
}

// Covers the two formulas marked PictureWindow::geom_column: the factor as the geometric mean of
// its ratios, and the corrected value as the observed value divided by that factor. It speaks of a
// column because the ratio page puts the session of the numerator in the column, as the
// substitution sub-page says at its end.
const std::string& geom_column_html() {
    // The last step of the derivation holds only under the constraint that the factors multiply to
    // 1. With factors 1/2 and 2, the column of session 2 holds 4 and 1, and their geometric mean
    // is 2, the factor itself. With 2 and 8, whose geometric mean is 4, the same column again
    // holds 4 and 1 and gives 2, which is 8 / 4. Ratios alone thus fix the factors up to a common
    // scale, and the constraint chooses that scale.
    static const std::string html =
        "<h3>The factor of a session</h3>"
        "<p>Column <i>s</i> of the ratio table holds <i>R</i><sub><i>st</i></sub> &asymp; "
        "<i>F</i><sub><i>s</i></sub> / <i>F</i><sub><i>t</i></sub> for every session "
        "<i>t</i>. Its geometric mean is</p>"
        "<p>GM<sub><i>t</i></sub>(<i>F</i><sub><i>s</i></sub> / <i>F</i><sub><i>t</i></sub>) "
        "= <i>F</i><sub><i>s</i></sub> / GM<sub><i>t</i></sub>(<i>F</i><sub><i>t</i></sub>) = "
        "<i>F</i><sub><i>s</i></sub>,</p>"
        "<p>because the factors multiply to 1. Dividing every value of session <i>s</i> by "
        "<i>F</i><sub><i>s</i></sub> removes the session effect.</p>";
    // Same lifetime as the other explanation: built on the first call and valid for later use by
    // reference.
    return html;
}

}  // namespace velmora
