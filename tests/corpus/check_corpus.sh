#!/usr/bin/env bash
# The corpus check of the test suite: runs a velmora-cli on every case and compares its
# outputs byte for byte with the stored goldens.
#   tests/corpus/check_corpus.sh CORPUS_GEN VELMORA_CLI GOLDENS.tar.xz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/corpus_lib.sh"
[ $# -eq 3 ] || { echo "usage: $0 CORPUS_GEN VELMORA_CLI GOLDENS.tar.xz" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$1" "$tmp/corpus"
run_corpus "$2" "$tmp/corpus" "$tmp/new"
mkdir "$tmp/golden"
xz -dc "$3" | tar -C "$tmp/golden" -xf -
if compare_results "$tmp/golden" "$tmp/new" "$tmp/corpus/cases.txt"; then
    echo "all $(wc -l < "$tmp/corpus/cases.txt") cases identical to the goldens"
else
    exit 1
fi
