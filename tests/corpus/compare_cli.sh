#!/usr/bin/env bash
# Runs two velmora-cli binaries on the whole corpus and compares their outputs byte for byte:
#   tests/corpus/compare_cli.sh [--scale K] [--gen CORPUS_GEN] REF NEW
# --scale K multiplies the rows of every generated table (K = 20 makes the large cases a
# million rows). Besides the cases of the goldens it runs the heavy ones (ratio tables of
# 400 sessions and more). Exit status 0 when every case matches.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/corpus_lib.sh"
scale=1
gen=$here/../../build/tests/corpus/corpus_gen
while [ $# -gt 2 ]; do
    case $1 in
        --scale) scale=$2; shift 2 ;;
        --gen) gen=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || { echo "usage: $0 [--scale K] [--gen CORPUS_GEN] REF NEW" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$gen" "$tmp/corpus" --scale "$scale" --heavy
run_corpus "$1" "$tmp/corpus" "$tmp/ref"
run_corpus "$2" "$tmp/corpus" "$tmp/new"
if compare_results "$tmp/ref" "$tmp/new" "$tmp/corpus/cases.txt"; then
    echo "all $(wc -l < "$tmp/corpus/cases.txt") cases identical (scale $scale)"
else
    exit 1
fi
