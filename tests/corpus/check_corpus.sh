#!/usr/bin/env bash
# The corpus check of the test suite: runs a velmora-cli on every case and compares its
# outputs, in the goldens' form (corpus_lib.sh, store_results), byte for byte with the
# goldens in the tree.
#   tests/corpus/check_corpus.sh CORPUS_GEN VELMORA_CLI GOLDENS_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/corpus_lib.sh"
[ $# -eq 3 ] || { echo "usage: $0 CORPUS_GEN VELMORA_CLI GOLDENS_DIR" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$1" "$tmp/corpus"
run_corpus "$2" "$tmp/corpus" "$tmp/new"
store_results "$tmp/new" "$tmp/stored"
if compare_results "$3" "$tmp/stored" "$tmp/corpus/cases.txt"; then
    echo "all $(wc -l < "$tmp/corpus/cases.txt") cases identical to the goldens"
else
    echo "(an intended change: tests/corpus/renew_goldens.sh, then review git diff tests/corpus/goldens)"
    exit 1
fi
