#!/bin/bash
# Writes the RDML 1.2 and 1.1 documents that VELMORA_CLI makes of the example plates and of
# small tables with texts XML must escape, one OUT_DIR/<case>.xml each, with the dates of
# the day replaced by placeholders. With a third argument, compares them byte for byte
# with the documents in that folder (the ones the first writers made) instead.
#   written_documents.sh VELMORA_CLI OUT_DIR [EXPECTED_DIR]
set -euo pipefail
cli=$1
out=$2
expected=${3:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Amplicons spelt in two cases and one the efficiencies leave out, tissues and an
# experiment with &, <, >, quotes and a Latin-1 byte, a reaction without N0.
printf '%s\n' 'Amplicon,mean_PCR_eff,indiv_PCR_eff,N0,organ,plate' \
    'A&B,1.90,1.88,0.001,liver <left>,1' 'a&b,1.90,1.92,0.002,"heart ""x""",1' \
    'A&B,1.90,1.90,0.003,liver <left>,1' 'C>D,1.80,1.81,-999,liver <left>,1' >"$work/p1.csv"
printf '%s\n' 'Amplicon,mean_PCR_eff,indiv_PCR_eff,N0,organ,plate' \
    'A&B,1.94,1.93,0.0005,liver <left>,2' 'A&B,1.94,1.95,0.001,"heart ""x""",2' \
    "C>D,1.80,1.80,0.01,caf$(printf '\351'),2" 'C>D,1.80,1.80,0.02,"heart ""x""",2' >"$work/p2.csv"

examples=("$source_dir"/examples/rdml/plate{1,2,3}.rdml)
write() {
    local name=$1
    shift
    rm -f "$work/out.rdml"
    "$cli" correct "$@" --output "$work/out.rdml" --quiet >/dev/null
    unzip -p "$work/out.rdml" rdml_data.xml |
        sed -e 's/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/DATE_TIME/g' \
            -e 's/(2020\.0): [0-9]\{4\}-[0-9][0-9]-[0-9][0-9]</(2020.0): DATE</' >"$out/$name.xml"
}
for version in 1.2 1.1; do
    v=${version/./}
    write "examples_$v" "${examples[@]}" --condition tissueID --condition ampliconID \
        --rdml-version "$version"
    write "examples_dye_$v" "${examples[@]}" --condition tissueID --condition ampliconID \
        --rdml-version "$version" --chemistry "DNA binding Dye"
    write "escaped_$v" "$work/p1.csv" "$work/p2.csv" --session plate --value N0 \
        --condition Amplicon --condition organ --experiment 'Liver & "study" <1>' \
        --chemistry 'Probe & dye' --rdml-version "$version"
done

if [ -n "$expected" ]; then
    diff -r "$expected" "$out"
fi
