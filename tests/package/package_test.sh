#!/usr/bin/env bash
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR
# Builds the Debian package, checks it with lintian (where installed), unpacks it and runs
# the programs from the unpacked tree: the manual page's examples on the installed
# examples, the Python module, the window offscreen. Then installs the build with the
# default prefix and finds the Python module where Debian's Python 3 looks.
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

# lintian's findings are shown; an error fails the test, the tags the package overrides
# (usr/share/lintian/overrides/velmora, each with its reason) do not.
if command -v lintian >/dev/null; then
    lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 ||
        { cat "$work/lintian.txt" >&2; fail "lintian found errors"; }
    sed 's/^/lintian: /' "$work/lintian.txt"
else
    echo "package test: lintian is not installed (./dev.sh setup installs it); not checked"
fi

# The description keeps its punctuation.
dpkg-deb -f "$deb" Description | grep -q -F "RDML files; results go to" ||
    fail "the description lost a semicolon: $(dpkg-deb -f "$deb" Description)"

# Either office will do for the link; the headless one is not swapped for the desktop's.
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = "libreoffice-calc | libreoffice-calc-nogui" ] || fail "Recommends: $recommends"

# The dependencies are the packages of the linked libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6charts6 libqt6svg6 libzip4 zlib1g libpugixml1v5 libuno-sal3; do
    grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
docs=usr/share/doc/velmora
for file in usr/bin/velmora usr/bin/velmora-cli usr/share/applications/velmora.desktop \
    usr/share/icons/hicolor/scalable/apps/velmora.svg usr/share/man/man1/velmora-cli.1.gz \
    usr/share/man/man1/velmora.1.gz usr/share/mime/packages/velmora.xml "$docs/copyright" \
    "$docs/changelog.gz" "$docs/examples/data/plate1.csv" "$docs/examples/data/export_criteria.txt" \
    "$docs/examples/rdml/plate1.rdml" "$docs/examples/python/correct_plates.py"; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
# The command line's modules, in the library folder where the program looks for them.
for module in velmora_pictures.so velmora_office.so; do
    [ -n "$(find "$root/usr/lib" -path '*/velmora/'"$module")" ] || fail "the package lacks $module"
done
# Only the office module searches the office's folder; the programs keep to the system's.
for program in velmora-cli velmora; do
    readelf -d "$root/usr/bin/$program" >"$work/dynamic.txt"
    if grep -q -E 'RUNPATH|RPATH' "$work/dynamic.txt"; then
        fail "$program has a library search path: $(grep -E 'RUNPATH|RPATH' "$work/dynamic.txt")"
    fi
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/velmora.desktop"
fi
# The entry names the file types the window opens, the RDML type as the package defines it.
grep -q '^MimeType=.*text/csv;.*application/x-rdml;' "$root/usr/share/applications/velmora.desktop" ||
    fail "the desktop entry declares no file types"
if command -v xmllint >/dev/null; then
    xmllint --noout "$root/usr/share/mime/packages/velmora.xml" || fail "the file type is no XML"
fi
grep -q '<mime-type type="application/x-rdml">' "$root/usr/share/mime/packages/velmora.xml" ||
    fail "the package does not define the RDML file type"
# The changelog names the package's version and its maintainer.
version=$(dpkg-deb -f "$deb" Version)
maintainer=$(dpkg-deb -f "$deb" Maintainer)
zcat "$root/$docs/changelog.gz" | head -1 | grep -q "^velmora ($version) " ||
    fail "the changelog does not begin with version $version"
zcat "$root/$docs/changelog.gz" | grep -q -F -- "-- $maintainer  " ||
    fail "the changelog is not signed by the maintainer $maintainer"
zcat "$root/usr/share/man/man1/velmora-cli.1.gz" | grep -q '^\.TH VELMORA-CLI 1' ||
    fail "the manual page has no title line"
zcat "$root/usr/share/man/man1/velmora.1.gz" | grep -q '^\.TH VELMORA 1' ||
    fail "the window's manual page has no title line"

cli="$root/usr/bin/velmora-cli"
# Through a file: grep -q leaving a pipe early would end the program with SIGPIPE.
"$cli" --help >"$work/help.txt" || fail "velmora-cli --help failed"
grep -q "^Usage:" "$work/help.txt" || fail "velmora-cli --help printed no usage"
"$cli" --version >"$work/version.txt" || fail "velmora-cli --version failed"
grep -q -F "$version" "$work/version.txt" || fail "velmora-cli --version: $(cat "$work/version.txt")"

# The manual page's examples, as written there, on the examples the package installed.
zcat "$root/usr/share/man/man1/velmora-cli.1.gz" |
    sed -n '/^\.SH EXAMPLES/,/^\.SH/p' | sed -n '/^\.nf/,/^\.fi/p' | sed '1d;$d' |
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e "s|/usr/share/doc/velmora/examples|$root/$docs/examples|g" \
        -e "s|^velmora-cli |\"$cli\" |" >"$work/examples.sh"
grep -q "correct" "$work/examples.sh" || fail "the manual page has no examples"
mkdir -p "$work/run"
(cd "$work/run" && bash -e "$work/examples.sh") 2>"$work/cli.log" ||
    { cat "$work/examples.sh" "$work/cli.log" >&2; fail "the manual page's examples failed"; }
python3 - "$work/run/report.json" <<'PY' || fail "the report of the examples is wrong"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["status"] == "ok", report["status"]
factors = [s["factor"] for s in report["sessions"]]
assert len(factors) == 3 and all(f is not None and f > 0 for f in factors), factors
assert abs(report["product"] - 1) < 1e-9, report["product"]
PY
head -1 "$work/run/corrected.csv" | grep -q 'r_N0' || fail "the corrected table has no r_N0"
grep -q '<svg' "$work/run/report.html" || fail "the HTML report holds no picture"
[ -s "$work/run/pictures/factors.png" ] || fail "no factor picture"
[ -s "$work/run/export.xlsx" ] || fail "the export example wrote no workbook"
cp "$work/run/corrected.csv" "$work/corrected.csv"
data="$root/$docs/examples/data"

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

# cmake --install with the default prefix puts the Python module where Debian's Python 3
# looks below /usr/local.
if [ -d "$build/src/python/velmora" ]; then
    DESTDIR="$work/staged" cmake --install "$build" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "cmake --install failed"; }
    prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
    init=$(cd "$work/staged" && find . -path '*/velmora/__init__.py' | sed 's|^\.||')
    folder=$(dirname "$(dirname "$init")")
    case "$folder" in "$prefix"/*) ;; *) fail "the module lies at $folder, outside $prefix" ;; esac
    /usr/bin/python3 -c 'import sys; print("\n".join(sys.path))' | grep -q -x -F "$folder" ||
        fail "Debian's python3 does not look in $folder"
    PYTHONPATH="$work/staged$folder" /usr/bin/python3 -c 'import velmora' ||
        fail "the installed module does not import"
fi
echo "package test: $(basename "$deb") installs and runs"
