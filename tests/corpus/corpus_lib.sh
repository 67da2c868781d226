# Shared steps of the corpus scripts: running a velmora-cli on every case of a corpus and
# comparing two sets of results. Sourced, not run.

export LC_ALL=C

# The outputs of one case that may legitimately differ between two runs are normalized:
# the date a workbook is written on ("data set corrected on") and the workbook's creation
# and modification times in docProps/core.xml.
normalize_workbook_entry() {
    local file=$1 today
    today=$(date +%F)
    sed -i -e 's/[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}T[0-9]\{2\}:[0-9]\{2\}:[0-9]\{2\}Z/@TIME@/g' \
        -e "s/${today}/@TODAY@/g" "$file"
}

# Expands a workbook into DIR.d: its entry list (entries.txt, in archive order) and every
# entry as a file, normalized.
expand_workbook() {
    local book=$1 dir=$1.d entry
    mkdir -p "$dir/entries"
    unzip -Z1 "$book" > "$dir/entries.txt"
    while IFS= read -r entry; do
        mkdir -p "$dir/entries/$(dirname "$entry")"
        unzip -p "$book" "$(printf '%s' "$entry" | sed 's/[][*?]/\\&/g')" \
            > "$dir/entries/$entry"
        normalize_workbook_entry "$dir/entries/$entry"
    done < "$dir/entries.txt"
    rm -f "$book"
}

# run_case BINARY CORPUS RESULTS NAME: runs BINARY (an absolute path) in a fresh copy of
# the case folder CORPUS/NAME and keeps in RESULTS/NAME/ what it made: exit code,
# standard output and error, the names of the files left in the folder, the CSV and JSON
# outputs and the workbook's entries, and the checksums of the inputs (so that a changed
# generator shows itself).
run_case() {
    local binary=$1 corpus=$2 results=$3 name=$4 args work out f
    out=$results/$name
    work=$out/run
    mkdir -p "$work"
    (cd "$corpus/$name" && find . -type f ! -name args | sort | xargs -r sha256sum) \
        > "$out/inputs.sha256"
    find "$corpus/$name" -mindepth 1 -maxdepth 1 ! -name args -exec cp -r {} "$work/" \;
    mapfile -t args < "$corpus/$name/args"
    (cd "$work" && { "$binary" "${args[@]}" > "$out/stdout.txt" 2> "$out/stderr.txt" \
                          && echo 0 || echo $?; } > "$out/rc.txt")
    (cd "$work" && ls -A) > "$out/files.txt"
    for f in "$work"/*; do
        [ -e "$f" ] || continue
        case ${f##*/} in
            out.csv | out.json) mv "$f" "$out/" ;;
            *.xlsx | *.XLSX) mv "$f" "$out/" && expand_workbook "$out/${f##*/}" ;;
        esac
    done
    rm -rf "$work"
}

# run_corpus BINARY CORPUS RESULTS: run_case for every case of CORPUS, as many at once as
# the machine has cores (CORPUS_JOBS sets another number); every case has its own folder.
run_corpus() {
    local binary corpus=$2 results=$3 name jobs=${CORPUS_JOBS:-$(nproc)}
    binary=$(realpath "$1")
    mkdir -p "$results"
    while IFS= read -r name; do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
        run_case "$binary" "$corpus" "$results" "$name" < /dev/null &
    done < "$corpus/cases.txt"
    wait
}

# Outputs larger than golden_limit bytes are kept in the goldens as a checksum and their
# beginning instead of their bytes: the large generated tables would make megabytes of
# goldens that no one reads.
golden_limit=65536
golden_head_lines=20
golden_head_bytes=4096

# store_results RESULTS STORED: copies RESULTS into STORED in the goldens' form. A file of
# up to golden_limit bytes stays as it is; a larger FILE becomes FILE.sha256 (its checksum,
# bytes and lines) and FILE.head (its first golden_head_lines lines, at most
# golden_head_bytes), so that any change of a byte changes a stored file and a change near
# the top reads as text in a review.
store_results() {
    local results=$1 stored=$2 file size
    mkdir -p "$stored"
    while IFS= read -r file; do
        file=${file#./}
        mkdir -p "$stored/$(dirname "$file")"
        size=$(stat -c %s "$results/$file")
        if [ "$size" -le "$golden_limit" ]; then
            cp "$results/$file" "$stored/$file"
        else
            printf '%s %s bytes %s lines\n' "$(sha256sum < "$results/$file" | cut -d' ' -f1)" \
                "$size" "$(wc -l < "$results/$file")" > "$stored/$file.sha256"
            # The first head ends early when the second has its bytes.
            { head -n "$golden_head_lines" "$results/$file" || true; } | head -c "$golden_head_bytes" \
                > "$stored/$file.head"
        fi
    done < <(cd "$results" && find . -type f | sort)
}

# compare_results GOLDEN NEW CASES: compares the results case by case, in the order of
# CASES; names every differing case with its first differing file and byte. Returns 1
# when any case differs.
compare_results() {
    local golden=$1 new=$2 cases=$3 name file differ=0 listing where byte from
    while IFS= read -r name; do
        if [ ! -d "$golden/$name" ]; then
            echo "case $name: no golden output (renew_goldens.sh makes it)"
            differ=1
            continue
        fi
        if ! cmp -s "$golden/$name/inputs.sha256" "$new/$name/inputs.sha256"; then
            echo "case $name: its generated inputs are not those the goldens were made from"
            echo "    (the generator or the C library's math changed; renew_goldens.sh renews them)"
            differ=1
            continue
        fi
        listing=$(diff <(cd "$golden/$name" && find . -type f | sort) \
                       <(cd "$new/$name" && find . -type f | sort) || true)
        if [ -n "$listing" ]; then
            echo "case $name: the output files differ (< golden, > new):"
            echo "$listing" | sed 's/^/    /'
            differ=1
            continue
        fi
        while IFS= read -r file; do
            file=${file#./}
            if ! where=$(cmp -- "$golden/$name/$file" "$new/$name/$file" 2>&1); then
                byte=$(echo "$where" | sed -n 's/.* \(byte\|char\) \([0-9]*\),.*/\2/p')
                if [ -n "$byte" ]; then
                    echo "case $name: $file differs from byte $byte on:"
                    from=$((byte > 60 ? byte - 60 : 1))
                    echo "    golden: $(tail -c +$from "$golden/$name/$file" | head -c 160 | sed -z "s/\n/\\\\n/g" | cat -v)"
                    echo "    new:    $(tail -c +$from "$new/$name/$file" | head -c 160 | sed -z "s/\n/\\\\n/g" | cat -v)"
                else
                    echo "case $name: $file differs: ${where##*: }"
                fi
                differ=1
                break
            fi
        done < <(cd "$golden/$name" && find . -type f | sort)
    done < "$cases"
    if [ -d "$golden" ]; then
        for name in $(cd "$golden" && ls); do
            grep -qxF "$name" "$cases" || { echo "golden case $name is no longer generated"; differ=1; }
        done
    fi
    return $differ
}
