#!/usr/bin/env bash
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR
set -euo pipefail
cpack=$1
build=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "package test: $*" >&2
    exit 1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)

# The dependencies are the packages of the linked libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6charts6 libqt6svg6 libzip4 zlib1g libpugixml1v5 libuno-sal3; do
    grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/velmora usr/bin/velmora-cli usr/share/applications/velmora.desktop \
    usr/share/icons/hicolor/scalable/apps/velmora.svg usr/share/man/man1/velmora-cli.1.gz \
    usr/share/man/man1/velmora.1.gz; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
# The command line's modules, in the library folder where the program looks for them.
for module in velmora_pictures.so velmora_office.so; do
    [ -n "$(find "$root/usr/lib" -path '*/velmora/'"$module")" ] || fail "the package lacks $module"
done
# Only the office module searches the office's folder; the programs keep to the system's.
readelf -d "$root/usr/bin/velmora-cli" >"$work/dynamic.txt"
if grep -q libreoffice "$work/dynamic.txt"; then
    fail "velmora-cli has the office's folder in its search path"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/velmora.desktop"
fi
zcat "$root/usr/share/man/man1/velmora-cli.1.gz" | grep -q '^\.TH VELMORA-CLI 1' ||
    fail "the manual page has no title line"
zcat "$root/usr/share/man/man1/velmora.1.gz" | grep -q '^\.TH VELMORA 1' ||
    fail "the window's manual page has no title line"

cli="$root/usr/bin/velmora-cli"
# Through a file: grep -q leaving a pipe early would end the program with SIGPIPE.
"$cli" --help >"$work/help.txt" || fail "velmora-cli --help failed"
grep -q "^Usage:" "$work/help.txt" || fail "velmora-cli --help printed no usage"

# A correction of the example plates, from the unpacked program.
data="$source/examples/data"
"$cli" correct "$data/plate1.csv" "$data/plate2.csv" "$data/plate3.csv" \
    --session RunFC --value N0 --condition sample --condition target \
    --output "$work/corrected.csv" --report "$work/report.json" \
    --report-html "$work/report.html" --plots "$work/pictures" 2>"$work/cli.log" ||
    { cat "$work/cli.log" >&2; fail "the correction of the examples failed"; }
python3 - "$work/report.json" <<'PY' || fail "the report of the examples is wrong"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["status"] == "ok", report["status"]
factors = [s["factor"] for s in report["sessions"]]
assert len(factors) == 3 and all(f is not None and f > 0 for f in factors), factors
assert abs(report["product"] - 1) < 1e-9, report["product"]
PY
head -1 "$work/corrected.csv" | grep -q 'r_N0' || fail "the corrected table has no r_N0"
grep -q '<svg' "$work/report.html" || fail "the HTML report holds no picture"
[ -s "$work/pictures/factors.png" ] || fail "no factor picture"

# The Python module, where Debian's Python 3 finds it, corrects the examples from the
# unpacked package as the unpacked program does, its HTML report through the package's
# picture module.
if [ -d "$build/src/python/velmora" ]; then
    for package in python3-numpy python3-pandas; do
        grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
    done
    module="$root/usr/lib/python3/dist-packages"
    [ -f "$module/velmora/__init__.py" ] || fail "the package lacks the Python module"
    PYTHONPATH="$module" /usr/bin/python3 - "$data" "$work" <<'PY' || fail "the Python module failed"
import sys, velmora
data, work = sys.argv[1:]
frame = velmora.read([f"{data}/plate{n}.csv" for n in (1, 2, 3)])
result = velmora.correct(frame, session="RunFC", conditions=["sample", "target"], value="N0")
velmora.write_csv(result.corrected, f"{work}/py.csv")
result.to_report_html(f"{work}/py.html")
assert open(f"{work}/py.csv", "rb").read() == open(f"{work}/corrected.csv", "rb").read()
assert "<svg" in open(f"{work}/py.html").read()
PY
fi

# The window starts offscreen and keeps running until it is stopped; a settings file of
# its own keeps the user's untouched.
set +e
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen \
    timeout 4 "$root/usr/bin/velmora" >"$work/window.log" 2>&1
status=$?
set -e
[ "$status" -eq 124 ] || { cat "$work/window.log" >&2; fail "the window ended with status $status"; }
echo "package test: $(basename "$deb") installs and runs"
