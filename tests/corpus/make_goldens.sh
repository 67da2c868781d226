#!/usr/bin/env bash
# Regenerates the golden outputs of the corpus check from a reference velmora-cli:
#   tests/corpus/make_goldens.sh REF_BINARY [CORPUS_GEN]
# CORPUS_GEN defaults to build/tests/corpus/corpus_gen of this source tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/corpus_lib.sh"
[ $# -ge 1 ] || { echo "usage: $0 REF_BINARY [CORPUS_GEN]" >&2; exit 2; }
ref=$1
gen=${2:-$here/../../build/tests/corpus/corpus_gen}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$gen" "$tmp/corpus"
run_corpus "$ref" "$tmp/corpus" "$tmp/results"
tar -C "$tmp/results" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf - . \
    | xz -9e -T1 > "$here/goldens.tar.xz"
echo "wrote $here/goldens.tar.xz ($(stat -c %s "$here/goldens.tar.xz") bytes, $(wc -l < "$tmp/corpus/cases.txt") cases)"
