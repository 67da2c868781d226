#!/usr/bin/env python3
"""Writes the example experiment: three qPCR plates as CSV files, one file per plate.

Every plate holds an inter-plate calibrator (IPC) and a block of samples; neighbouring
plates share two samples, so all plates are linked through shared sample/target pairs.
Each plate multiplies all of its N0 values by a plate effect of its own, which the
factor correction is meant to remove. Reactions that did not amplify (the no-template
controls and a few failed wells) have empty N0 and Cq cells.

The seed is fixed, so the files are the same on every run. The files go to data/ beside
this script, or to the folder given as the only argument.
"""

import csv
import math
import pathlib
import random
import sys

SEED = 20261221
TARGETS = ["GAPDH", "ACTB", "IL6", "TNF"]
# Plate effects: the multiplicative between-plate variation to be corrected.
PLATE_EFFECTS = [1.0, 0.45, 1.9]
PLATE_SAMPLES = [
    ["IPC"] + [f"S{i:02d}" for i in range(1, 7)],
    ["IPC"] + [f"S{i:02d}" for i in range(5, 11)],
    ["IPC"] + [f"S{i:02d}" for i in range(9, 15)],
]
REPLICATES = 2
FAILED_WELLS = 3  # random reactions per plate that give no value
EFFICIENCY = 1.9  # amplification per cycle
THRESHOLD = 0.3  # fluorescence at the quantification threshold (arbitrary units)


def number_text(value):
    """Four significant digits; exponents as 1.234E-5."""
    text = f"{value:.4g}"
    if "e" in text:
        mantissa, exponent = text.split("e")
        text = f"{mantissa}E{int(exponent)}"
    return text


def main():
    rng = random.Random(SEED)
    samples = sorted({s for plate in PLATE_SAMPLES for s in plate})
    # True starting quantity of each target in each sample (arbitrary units).
    base = {"GAPDH": 1e-6, "ACTB": 8e-7, "IL6": 5e-9, "TNF": 2e-8}
    level = {
        (s, t): base[t] * math.exp(rng.gauss(0.0, 0.25 if t in ("GAPDH", "ACTB") else 0.9))
        for s in samples
        for t in TARGETS
    }

    if len(sys.argv) > 1:
        out = pathlib.Path(sys.argv[1])
    else:
        out = pathlib.Path(__file__).resolve().parent / "data"
    out.mkdir(parents=True, exist_ok=True)
    for number, (effect, plate_samples) in enumerate(zip(PLATE_EFFECTS, PLATE_SAMPLES), 1):
        reactions = []
        for sample in plate_samples:
            for target in TARGETS:
                for _ in range(REPLICATES):
                    n0 = level[(sample, target)] * effect * math.exp(rng.gauss(0.0, 0.08))
                    reactions.append([sample, target, n0])
        for target in TARGETS:
            reactions.append(["NTC", target, None])
        for index in rng.sample(range(len(reactions) - len(TARGETS)), FAILED_WELLS):
            reactions[index][2] = None

        rows = []
        for index, (sample, target, n0) in enumerate(reactions):
            well = f"{'ABCDEFGH'[index // 12]}{index % 12 + 1}"
            cq = math.log(THRESHOLD / n0) / math.log(EFFICIENCY) if n0 else None
            rows.append([well, sample, target,
                         f"{cq:.2f}" if cq else "",
                         number_text(n0) if n0 else ""])
        with open(out / f"plate{number}.csv", "w", newline="", encoding="utf-8") as f:
            writer = csv.writer(f, lineterminator="\n")
            writer.writerow(["well", "sample", "target", "Cq", "N0"])
            writer.writerows(rows)


if __name__ == "__main__":
    main()
