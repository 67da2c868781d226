"""velmora.correct on a DataFrame of 1,000,000 cases against velmora-cli correct on the
same table as CSV, both in this run.

The table: 400 plates ("plate"), 2,500 samples ("sample", every sample on every plate), a
target and a Cq per case and "N0" with a plate effect and noise, 15 significant digits.
Each step runs REPEAT times (default 3); the median counts. Steps:

  cli          velmora-cli correct CSV to CSV, as a child process timed start to exit
  cli_report   the same with --report (the intervals and the JSON report)
  frame        velmora.correct(frame, intervals=False): the frame's columns into the
               table, the calculation, the corrected frame out
  frame_csv    frame, then velmora.write_csv of the corrected frame
  frame_report velmora.correct(frame) with the intervals, then result.to_json
  pandas_frame frame on a DataFrame read by pandas.read_csv (numbers without their texts)

Ratios: frame / cli, frame_csv / cli, frame_report / cli_report, pandas_frame / cli.

  python3 bench/bench_python.py --cli build/src/cli/velmora-cli   (PYTHONPATH: the module)
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd

import velmora

CASES, PLATES, SAMPLES = 1_000_000, 400, 2500


def write_table(path):
    rng = np.random.default_rng(42)
    effect = np.exp(0.6 * rng.standard_normal(PLATES))
    k = np.arange(CASES)
    plate = k * PLATES // CASES
    sample = k % SAMPLES
    value = 1000.0 * (1 + sample % 17) * effect[plate] * np.exp(0.2 * rng.standard_normal(CASES))
    cq = 20 + 5 * rng.random(CASES)
    target = np.where(sample % 2 == 0, "GAPDH", "ACTB")
    with open(path, "w") as out:
        out.write("plate,sample,target,Cq,N0\n")
        for row in zip(plate + 1, sample, target, cq, value):
            out.write(f"{row[0]},s{row[1]},{row[2]},{row[3]:.4f},{row[4]:.15g}\n")


def timed(step, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        step()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--repeat", type=int, default=int(os.environ.get("REPEAT", 3)))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="velmora_bench_python.") as folder:
        table = os.path.join(folder, "cases.csv")
        write_table(table)
        definition = dict(session="plate", conditions="sample", value="N0")
        cli = [args.cli, "correct", table, "--session", "plate", "--condition", "sample",
               "--value", "N0", "--output", os.path.join(folder, "cli.csv")]
        frame = velmora.read(table)
        plain = pd.read_csv(table)

        def frame_csv():
            result = velmora.correct(frame, intervals=False, **definition)
            velmora.write_csv(result.corrected, os.path.join(folder, "py.csv"))

        def frame_report():
            velmora.correct(frame, **definition).to_json(os.path.join(folder, "py.json"))

        times = {
            "cli": timed(lambda: subprocess.run(cli, check=True), args.repeat),
            "cli_report": timed(lambda: subprocess.run(
                cli + ["--report", os.path.join(folder, "cli.json")], check=True), args.repeat),
            "frame": timed(lambda: velmora.correct(frame, intervals=False, **definition),
                           args.repeat),
            "frame_csv": timed(frame_csv, args.repeat),
            "frame_report": timed(frame_report, args.repeat),
            "pandas_frame": timed(lambda: velmora.correct(plain, intervals=False, **definition),
                                  args.repeat),
        }
        same = open(os.path.join(folder, "py.csv"), "rb").read() == open(
            os.path.join(folder, "cli.csv"), "rb").read()
    for step, seconds in times.items():
        print(f"{step:14s} {seconds * 1000:9.1f} ms")
    print(f"frame_per_cli          {times['frame'] / times['cli']:.2f}")
    print(f"frame_csv_per_cli      {times['frame_csv'] / times['cli']:.2f}")
    print(f"frame_report_per_cli   {times['frame_report'] / times['cli_report']:.2f}")
    print(f"pandas_frame_per_cli   {times['pandas_frame'] / times['cli']:.2f}")
    print(f"corrected CSV equal to velmora-cli's: {'yes' if same else 'NO'}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
