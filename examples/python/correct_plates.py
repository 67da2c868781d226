"""The bundled three-plate experiment corrected in Python, as a notebook would do it.

    PYTHONPATH=build/src/python python3 examples/python/correct_plates.py [OUT_FOLDER]

Reads the plates, corrects N0 between the runs on the conditions sample and target, shows
the factors with their 95 % intervals (a picture when matplotlib is installed) and writes
the corrected table as velmora-cli would write it. Results go to examples/out/ unless a
folder is given.
"""

import pathlib
import sys

import velmora

here = pathlib.Path(__file__).resolve().parent
out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here.parent / "out"
out.mkdir(parents=True, exist_ok=True)

# Three files: one run each, numbered in the column RunFC.
plates = velmora.read([here.parent / "data" / f"plate{n}.csv" for n in (1, 2, 3)])
print(plates.groupby("RunFC").size().rename("cases"), end="\n\n")

result = velmora.correct(plates, session="RunFC", conditions=["sample", "target"], value="N0")
for warning in result.warnings:
    print("warning:", warning)
print(result.factors.to_string(index=False), end="\n\n")

# The corrected frame keeps the input rows' index: sort_index() gives the input order.
# The calibrator's mean per run before and after the correction:
corrected = result.corrected.sort_index()
calibrator = corrected[(corrected["sample"] == "IPC") & (corrected["target"] == "GAPDH")]
print(calibrator.groupby("RunFC")[["N0", "r_N0"]].mean(), end="\n\n")

velmora.write_csv(result.corrected, out / "corrected.csv")
result.to_json(out / "report.json")
print("wrote", out / "corrected.csv", "and", out / "report.json")

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no picture of the factors")
else:
    factors = result.factors
    errors = [factors["factor"] - factors["low"], factors["high"] - factors["factor"]]
    figure, axes = plt.subplots(figsize=(5, 3.5))
    axes.errorbar(factors["session"], factors["factor"], yerr=errors, fmt="o", capsize=4)
    axes.axhline(1.0, color="grey", linewidth=0.8)
    axes.set_xlabel("run (RunFC)")
    axes.set_ylabel("factor (95 % interval)")
    figure.tight_layout()
    figure.savefig(out / "factors.png", dpi=120)
    print("wrote", out / "factors.png")
