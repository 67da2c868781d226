#!/usr/bin/env python3
"""Writes the example experiment: three qPCR plates, one file per plate, as CSV files and as
RDML 1.2 files.

Every plate holds an inter-plate calibrator (IPC) and a block of samples; neighbouring
plates share two samples, so all plates are linked through shared sample/target pairs.
Each plate multiplies all of its N0 values by a plate effect of its own, which the
factor correction is meant to remove. Reactions that did not amplify (the no-template
controls and a few failed wells) have empty N0 and Cq cells.

The RDML files hold the same reactions as an efficiency-analysis step leaves them: every
sample with its annotations, every target with the amplification efficiency found on that
plate and its standard error, and every reaction with its Cq and the fluorescence
threshold Nq, so that N0 = Nq / E^Cq. A reaction that did not amplify has Cq -1.

The seeds are fixed, so the files are the same on every run. The CSV files go to data/
and the RDML files to rdml/ beside this script, or below the folder given as the only
argument.
"""

import csv
import math
import pathlib
import random
import sys
import xml.etree.ElementTree as ET
import zipfile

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

# The RDML files: their own seed, so that the CSV files do not depend on them.
RDML_SEED = 20261222
RDML_NS = "http://www.rdml.org"
EXPERIMENT = "Example experiment"
DYE = "DNA binding Dye"
# Mean amplification efficiency of each target; each plate finds its own close to it.
TARGET_EFFICIENCY = {"GAPDH": 1.92, "ACTB": 1.95, "IL6": 1.87, "TNF": 1.90}
# The quantification threshold that the analysis set per target.
TARGET_THRESHOLD = {"GAPDH": 0.3, "ACTB": 0.28, "IL6": 0.25, "TNF": 0.32}
REFERENCE_TARGETS = ("GAPDH", "ACTB")
RUN_DATES = ["2026-11-02T09:30:00", "2026-11-03T10:15:00", "2026-11-05T08:45:00"]
# Fixed time stamp of the archive entry, so the archives do not change between runs.
ENTRY_TIME = (2026, 12, 21, 0, 0, 0)


def number_text(value):
    """Four significant digits; exponents as 1.234E-5."""
    text = f"{value:.4g}"
    if "e" in text:
        mantissa, exponent = text.split("e")
        text = f"{mantissa}E{int(exponent)}"
    return text


def sample_annotations(sample):
    """The annotations of a sample: who it came from and how it was treated."""
    if sample == "IPC":
        treatment = "calibrator"
    elif sample == "NTC":
        treatment = "no template"
    else:
        treatment = "control" if int(sample[1:]) <= 7 else "treated"
    return [("subject", sample), ("treatment", treatment)]


def sub(parent, tag, text=None, **attributes):
    """Appends an element of the RDML namespace, with its text and attributes."""
    element = ET.SubElement(parent, f"{{{RDML_NS}}}{tag}", attributes)
    if text is not None:
        element.text = text
    return element


def rdml_document(number, reactions, efficiencies):
    """The RDML 1.2 document of one plate. `efficiencies` maps each target to the
    efficiency and standard error found on this plate."""
    root = ET.Element(f"{{{RDML_NS}}}rdml", {"version": "1.2"})
    sub(root, "dateMade", "2026-12-21T00:00:00")
    dye = sub(root, "dye", id=DYE)
    sub(dye, "description", "SYBR Green I")
    for sample in PLATE_SAMPLES[number - 1] + ["NTC"]:
        element = sub(root, "sample", id=sample)
        for prop, value in sample_annotations(sample):
            annotation = sub(element, "annotation")
            sub(annotation, "property", prop)
            sub(annotation, "value", value)
        sub(element, "type", "ntc" if sample == "NTC" else "unkn")
        if sample == "IPC":
            sub(element, "interRunCalibrator", "true")
    for target in TARGETS:
        efficiency, error = efficiencies[target]
        element = sub(root, "target", id=target)
        sub(element, "type", "ref" if target in REFERENCE_TARGETS else "toi")
        sub(element, "amplificationEfficiencyMethod",
            "mean of the efficiencies of the target's reactions on this plate")
        sub(element, "amplificationEfficiency", f"{efficiency:.3f}")
        sub(element, "amplificationEfficiencySE", f"{error:.4f}")
        sub(element, "dyeId", id=DYE)
    experiment = sub(root, "experiment", id=EXPERIMENT)
    run = sub(experiment, "run", id=f"plate{number}")
    pcr_format = sub(run, "pcrFormat")
    sub(pcr_format, "rows", "8")
    sub(pcr_format, "columns", "12")
    sub(pcr_format, "rowLabel", "ABC")
    sub(pcr_format, "columnLabel", "123")
    sub(run, "runDate", RUN_DATES[number - 1])
    for index, (sample, target, n0) in enumerate(reactions):
        efficiency = efficiencies[target][0]
        threshold = TARGET_THRESHOLD[target]
        react = sub(run, "react", id=str(index + 1))
        sub(react, "sample", id=sample)
        data = sub(react, "data")
        sub(data, "tar", id=target)
        if n0:
            sub(data, "cq", f"{math.log(threshold / n0) / math.log(efficiency):.3f}")
        else:
            sub(data, "cq", "-1")
            sub(data, "excl", "no amplification")
        sub(data, "quantFluor", f"{threshold}")
    ET.indent(root)
    declaration = '<?xml version="1.0" encoding="UTF-8"?>\n'
    return declaration + ET.tostring(root, encoding="unicode") + "\n"


def write_rdml(path, document):
    """An .rdml file: a zip archive whose single entry rdml_data.xml holds the document."""
    entry = zipfile.ZipInfo("rdml_data.xml", date_time=ENTRY_TIME)
    entry.compress_type = zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(entry, document.encode("utf-8"), compresslevel=9)


def main():
    ET.register_namespace("", RDML_NS)
    rng = random.Random(SEED)
    rdml_rng = random.Random(RDML_SEED)
    samples = sorted({s for plate in PLATE_SAMPLES for s in plate})
    # True starting quantity of each target in each sample (arbitrary units).
    base = {"GAPDH": 1e-6, "ACTB": 8e-7, "IL6": 5e-9, "TNF": 2e-8}
    level = {
        (s, t): base[t] * math.exp(rng.gauss(0.0, 0.25 if t in ("GAPDH", "ACTB") else 0.9))
        for s in samples
        for t in TARGETS
    }

    if len(sys.argv) > 1:
        root = pathlib.Path(sys.argv[1])
    else:
        root = pathlib.Path(__file__).resolve().parent
    out = root / "data"
    rdml_out = root / "rdml"
    out.mkdir(parents=True, exist_ok=True)
    rdml_out.mkdir(parents=True, exist_ok=True)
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

        efficiencies = {
            t: (round(TARGET_EFFICIENCY[t] + rdml_rng.gauss(0.0, 0.01), 3),
                round(rdml_rng.uniform(0.004, 0.012), 4))
            for t in TARGETS
        }
        document = rdml_document(number, reactions, efficiencies)
        write_rdml(rdml_out / f"plate{number}.rdml", document)


if __name__ == "__main__":
    main()
