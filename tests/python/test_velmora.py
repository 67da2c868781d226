"""The Python module against velmora-cli of the same build and against planted factors."""

import json
import math
import re
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import velmora

PLATES = [f"plate{n}.csv" for n in (1, 2, 3)]


def planted_frame(factors, conditions=6, seed=1):
    """Sessions 1.. with the given factors; every session measures every condition, whose
    true level is random; rows shuffled."""
    rng = np.random.default_rng(seed)
    levels = rng.uniform(1e-7, 1e-5, conditions)
    rows = []
    for session, factor in enumerate(factors, start=1):
        for c, level in enumerate(levels):
            for well in range(2):
                rows.append({"plate": session, "sample": f"S{c}", "well": f"W{well}",
                             "N0": level * factor})
    return pd.DataFrame(rows).sample(frac=1, random_state=seed).reset_index(drop=True), levels


def cli_messages(stderr):
    """The command line's standard error as the module reports it."""
    return stderr.rstrip("\n").removeprefix("velmora-cli: ")


def test_example_plates_give_the_command_lines_bytes(examples, run_cli, tmp_path):
    paths = [examples / "data" / p for p in PLATES]
    code, _ = run_cli("correct", *paths, "--session", "RunFC", "--condition", "sample",
                      "--condition", "target", "--value", "N0", "--output",
                      tmp_path / "cli.csv", "--report", tmp_path / "cli.json",
                      "--report-html", tmp_path / "cli.html")
    assert code == 0
    frame = velmora.read(paths)
    result = velmora.correct(frame, session="RunFC", conditions=["sample", "target"], value="N0")
    velmora.write_csv(result.corrected, tmp_path / "py.csv")
    result.to_json(tmp_path / "py.json")
    result.to_report_html(tmp_path / "py.html")
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()
    assert (tmp_path / "py.json").read_bytes() == (tmp_path / "cli.json").read_bytes()
    # The pages differ in the time they were written only.
    stamp = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [A-Z]+")
    page = (tmp_path / "py.html").read_text()
    assert "<svg" in page
    assert stamp.sub("", page) == stamp.sub("", (tmp_path / "cli.html").read_text())
    report = json.loads((tmp_path / "cli.json").read_text())
    assert result.factors["factor"].tolist() == [s["factor"] for s in report["sessions"]]
    assert result.factors["low"].tolist() == [s["interval"][0] for s in report["sessions"]]
    assert list(result.corrected.columns[-1:]) == ["r_N0"]


def test_rdml_examples_give_the_command_lines_factors(examples, run_cli, tmp_path):
    paths = sorted((examples / "rdml").glob("plate*.rdml"))
    code, _ = run_cli("correct", *paths, "--condition", "tissueID", "--condition", "ampliconID",
                      "--report", tmp_path / "cli.json", "--output", tmp_path / "cli.csv")
    assert code == 0
    frame = velmora.read(paths)
    result = velmora.correct(frame, session="Run", conditions=["tissueID", "ampliconID"],
                             value="N0")
    report = json.loads((tmp_path / "cli.json").read_text())
    assert result.factors["factor"].tolist() == [s["factor"] for s in report["sessions"]]
    # A frame read from RDML gets the efficiency-corrected Cq as the command line's table.
    assert list(result.corrected.columns[-3:]) == ["r_N0", "Overall_Eff", "CqCorr"]
    velmora.write_csv(result.corrected, tmp_path / "py.csv")
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()
    # CqCorr is the cycles in which r_N0 grows to 1 at the target's efficiency.
    kept = result.corrected["CqCorr"] >= 0
    np.testing.assert_allclose(
        result.corrected["CqCorr"][kept],
        -np.log(result.corrected["r_N0"][kept]) / np.log(result.corrected["Overall_Eff"][kept]),
        rtol=1e-12)
    # A frame made elsewhere, without the import's efficiencies, gets none.
    stripped = frame.copy()
    stripped.attrs = {}
    plain = velmora.correct(stripped, session="Run", conditions=["tissueID", "ampliconID"],
                            value="N0")
    assert list(plain.corrected.columns[-1:]) == ["r_N0"]


@pytest.mark.parametrize("factors", [[1.0, 2.0, 0.5], [0.8, 1.25, 3.0, 0.1, 1.0]])
def test_planted_factors_are_recovered(factors):
    frame, levels = planted_frame(factors)
    result = velmora.correct(frame, session="plate", conditions="sample", value="N0",
                             threads=2)
    geometric_mean = math.exp(np.mean(np.log(factors)))
    expected = [f / geometric_mean for f in factors]
    assert result.factors["factor"].to_numpy() == pytest.approx(expected, rel=1e-9)
    assert (result.factors["cases used"] == 2 * len(levels)).all()
    assert (result.factors["shared sessions"] == len(factors) - 1).all()
    # Data without noise give intervals of no width: both ends are the factor, up to
    # rounding.
    assert result.factors["low"].to_numpy() == pytest.approx(expected, rel=1e-9)
    assert result.factors["high"].to_numpy() == pytest.approx(expected, rel=1e-9)
    # The corrected value of every case is its condition's level times the mean factor.
    corrected = result.corrected
    truth = levels[corrected["sample"].str[1:].astype(int)] * geometric_mean
    assert corrected["r_N0"].to_numpy() == pytest.approx(truth, rel=1e-12)
    # The frame's own rows, put back into input order by the index.
    back = corrected.sort_index()
    assert back[frame.columns].equals(frame)


def refusal_frames():
    good, _ = planted_frame([1.0, 2.0])
    negative = good.copy()
    negative.loc[3, "N0"] = -1.0
    apart = good.copy()
    apart["sample"] = apart["sample"] + "_" + apart["plate"].astype(str)
    return [
        ("unknown column", good, dict(value="nope"), velmora.InputError),
        ("text value", good, dict(value="well"), velmora.InputError),
        ("value as condition", good, dict(value="sample"), velmora.InputError),
        ("negative value", negative, {}, velmora.CalculationStopped),
        ("no shared condition", apart, {}, velmora.CalculationStopped),
        ("too many sessions", good, dict(max_sessions=1), velmora.InputError),
    ]


@pytest.mark.parametrize("name,frame,change,error", refusal_frames(),
                         ids=[r[0] for r in refusal_frames()])
def test_refusals_say_what_the_command_line_says(name, frame, change, error, run_cli,
                                                 tmp_path):
    arguments = dict(session="plate", conditions="sample", value="N0")
    arguments.update(change)
    velmora.write_csv(frame, tmp_path / "in.csv")
    options = ["--session", arguments["session"], "--condition", arguments["conditions"],
               "--value", arguments["value"]]
    if "max_sessions" in change:
        options += ["--max-sessions", str(change["max_sessions"])]
    code, stderr = run_cli("correct", tmp_path / "in.csv", *options)
    assert code == (2 if error is velmora.InputError else 1)
    with pytest.raises(error) as raised:
        velmora.correct(frame, **arguments)
    assert str(raised.value) == cli_messages(stderr)


@pytest.mark.parametrize("call,message", [
    (lambda d: velmora.read(d / "none.csv"), "none.csv"),
    (lambda d: velmora.read(d / "plate1.csv", sheet="x"), "--sheet applies to .xlsx"),
    (lambda d: velmora.read(d / "plate1.csv", decimal=";"), "decimal must be"),
    (lambda d: velmora.correct(pd.DataFrame({"s": [], "c": [], "v": []}), "s", "c", "v"),
     "no cases"),
    (lambda d: velmora.correct(velmora.read(d / "plate1.csv"), "sample", "target", "N0",
                               apply_to="some"), "apply_to"),
    (lambda d: velmora.correct(velmora.read(d / "plate1.csv"), "sample", "target", "N0",
                               where="sample"), "COL=TEXT"),
])
def test_input_errors_are_exceptions(examples, call, message):
    with pytest.raises(velmora.InputError, match=message):
        call(examples / "data")


def test_categorical_and_missing_columns_match_the_command_line(run_cli, tmp_path):
    frame, _ = planted_frame([1.0, 2.0, 4.0])
    frame["sample"] = frame["sample"].astype("category")
    frame["note"] = pd.Series(["a", None] * (len(frame) // 2), dtype=object)
    frame["Cq"] = np.where(np.arange(len(frame)) % 5 == 0, np.nan, 20.5)
    frame.loc[4, "N0"] = np.nan
    velmora.write_csv(frame, tmp_path / "in.csv")
    code, _ = run_cli("correct", tmp_path / "in.csv", "--session", "plate", "--condition",
                      "sample", "--value", "N0", "--output", tmp_path / "cli.csv")
    assert code == 0
    result = velmora.correct(frame, session="plate", conditions="sample", value="N0")
    velmora.write_csv(result.corrected, tmp_path / "py.csv")
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()
    assert result.corrected["sample"].dtype == "category"
    assert math.isnan(result.corrected.loc[4, "r_N0"])


def test_missing_code_reads_as_nan_in_numeric_columns_only(tmp_path):
    (tmp_path / "in.csv").write_text("plate,sample,Cq,code\n1,A,-1,x\n1,B,,-1\n2,-1,21.5,y\n")
    frame = velmora.read(tmp_path / "in.csv", missing="-1")
    assert frame["plate"].dtype == np.float64
    assert frame["Cq"].isna().tolist() == [True, True, False]
    assert frame["sample"].tolist() == ["A", "B", "-1"]
    assert frame["code"].tolist() == ["x", "-1", "y"]


def test_numbers_keep_their_texts_until_changed(tmp_path):
    (tmp_path / "in.csv").write_text("a,b\n1.50,1.071E-6\n2,3\n")
    frame = velmora.read(tmp_path / "in.csv")
    velmora.write_csv(frame, tmp_path / "same.csv")
    assert (tmp_path / "same.csv").read_text() == "a,b\n1.50,1.071E-6\n2,3\n"
    frame.loc[0, "a"] = 0.1
    velmora.write_csv(frame, tmp_path / "changed.csv")
    assert (tmp_path / "changed.csv").read_text() == "a,b\n0.1,1.071E-6\n2,3\n"


def test_warnings_are_the_command_lines(run_cli, tmp_path):
    frame, _ = planted_frame([1.0, 2.0])
    frame.loc[0, "N0"] = 0.0
    frame["plate"] = frame["plate"] + 0.5
    velmora.write_csv(frame, tmp_path / "in.csv")
    code, stderr = run_cli("correct", tmp_path / "in.csv", "--session", "plate", "--condition",
                           "sample", "--value", "N0")
    assert code == 0
    result = velmora.correct(frame, session="plate", conditions="sample", value="N0")
    # The command line's summary of a successful run follows its warnings; it is no warning.
    warnings = [line for line in stderr.splitlines() if not line.startswith("velmora-cli: ")]
    assert result.warnings == warnings
    assert len(result.warnings) == 2


def test_notebook_example_writes_the_command_lines_table(examples, run_cli, tmp_path):
    subprocess.run([sys.executable, examples / "python" / "correct_plates.py", tmp_path / "py"],
                   check=True, capture_output=True)
    code, _ = run_cli("correct", *[examples / "data" / p for p in PLATES], "--session", "RunFC",
                      "--condition", "sample", "--condition", "target", "--value", "N0",
                      "--output", tmp_path / "cli.csv")
    assert code == 0
    assert (tmp_path / "py" / "corrected.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()


def test_decimal_comma_tables_give_the_command_lines_bytes(examples, run_cli, tmp_path):
    paths = []
    for name in PLATES:
        text = (examples / "data" / name).read_text()
        path = tmp_path / name
        path.write_text("\n".join(line.replace(",", ";").replace(".", ",")
                                  for line in text.splitlines()) + "\n")
        paths.append(path)
    code, _ = run_cli("correct", *paths, "--session", "RunFC", "--condition", "sample",
                      "--value", "N0", "--decimal-separator", ",", "--output",
                      tmp_path / "cli.csv")
    assert code == 0
    frame = velmora.read(paths, decimal=",")
    assert frame["N0"].dtype == np.float64
    result = velmora.correct(frame, session="RunFC", conditions="sample", value="N0",
                             decimal=",")
    velmora.write_csv(result.corrected, tmp_path / "py.csv", decimal=",")
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()


def test_workbook_sheet_and_range_read_as_the_command_line_reads_them(examples, run_cli,
                                                                      tmp_path):
    # velmora-cli's corrected-data workbook as the input of both.
    code, _ = run_cli("correct", *[examples / "data" / p for p in PLATES], "--session", "RunFC",
                      "--condition", "sample", "--value", "N0", "--output",
                      tmp_path / "book.xlsx")
    assert code == 0
    # The whole sheet begins with the factor table, whose header row has empty cells.
    code, stderr = run_cli("table", tmp_path / "book.xlsx", "--output", tmp_path / "cli.csv")
    assert code == 2
    with pytest.raises(velmora.InputError) as raised:
        velmora.read(tmp_path / "book.xlsx")
    assert str(raised.value) == cli_messages(stderr)
    # The corrected data below it from the column "well" on (RunFC is refused as a header).
    code, _ = run_cli("table", tmp_path / "book.xlsx", "--sheet", "sheet1", "--range",
                      "D16:I196", "--output", tmp_path / "cli.csv")
    assert code == 0
    frame = velmora.read(tmp_path / "book.xlsx", sheet="sheet1", range="D16:I196")
    assert len(frame) == 180 and frame["r_N0"].dtype == np.float64
    velmora.write_csv(frame, tmp_path / "py.csv")
    # The command line's table has "case" and "included" of its own in front.
    cli_lines = [line.split(",", 2)[2] for line in
                 (tmp_path / "cli.csv").read_text().splitlines()]
    assert (tmp_path / "py.csv").read_text().splitlines() == cli_lines
    with pytest.raises(velmora.InputError, match="no sheet is named 'nope'"):
        velmora.read(tmp_path / "book.xlsx", sheet="nope")
