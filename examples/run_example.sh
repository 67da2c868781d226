#!/usr/bin/env bash
# Corrects the example experiment with velmora-cli and prints the plate factors.
# Usage: examples/run_example.sh [path/to/velmora-cli]
# The default is build/src/cli/velmora-cli of this repository. Results go to examples/out/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="${1:-$here/../build/src/cli/velmora-cli}"
if [ ! -x "$cli" ]; then
    echo "run_example.sh: no velmora-cli at '$cli'; build it first or pass its path" >&2
    exit 2
fi

plates=("$here/data/plate1.csv" "$here/data/plate2.csv" "$here/data/plate3.csv")
mkdir -p "$here/out"
"$cli" correct "${plates[@]}" \
    --session RunFC --value N0 --condition sample --condition target \
    --output "$here/out/corrected.csv" --report "$here/out/report.json"

python3 - "$here/out/report.json" "${plates[@]}" <<'PY'
import json, os, sys

report = json.load(open(sys.argv[1]))
files = sys.argv[2:]
print(f"status: {report['status']}")
for session in report["sessions"]:
    name = os.path.basename(files[int(session["session"]) - 1])
    factor = session["factor"]
    shown = "empty" if factor is None else f"{factor:.4f}"
    print(f"run {session['session']} ({name}): factor {shown}, "
          f"{session['nrvalid']} of {session['nrvalues']} cases used")
print(f"product of the factors: {report['product']:.6f}")
print(f"corrected table: {os.path.join(os.path.dirname(sys.argv[1]), 'corrected.csv')}")
PY
