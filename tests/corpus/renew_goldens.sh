#!/usr/bin/env bash
# Renews the corpus goldens (tests/corpus/goldens/) from a velmora-cli, by default the one
# of this tree's build:
#   tests/corpus/renew_goldens.sh [VELMORA_CLI [CORPUS_GEN]]
# Afterwards `git diff tests/corpus/goldens` shows what changed in the outputs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/corpus_lib.sh"
cli=${1:-$here/../../build/src/cli/velmora-cli}
gen=${2:-$here/../../build/tests/corpus/corpus_gen}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$gen" "$tmp/corpus"
run_corpus "$cli" "$tmp/corpus" "$tmp/results"
store_results "$tmp/results" "$tmp/goldens"
rm -rf "$here/goldens"
mv "$tmp/goldens" "$here/goldens"
echo "wrote $here/goldens ($(du -sh "$here/goldens" | cut -f1), $(wc -l < "$tmp/corpus/cases.txt") cases)"
