#!/usr/bin/env bash
# Sets up a Debian 12 machine for Velmora, builds it, and runs it.
#
#   ./dev.sh run       install what is missing, build, start the window (or, without a
#                      display, correct the bundled example with the command line)
#   ./dev.sh test      install what is missing, build, and check side by side: the format
#                      of the sources, every test (beside a headless LibreOffice for the
#                      Calc link), the core tests again under AddressSanitizer and UBSan,
#                      the engine tests under ThreadSanitizer, and the RDML and the
#                      workbook fuzzers for a minute each; a summary comes last
#   ./dev.sh format    check that the sources are as clang-format 14 leaves them
#   ./dev.sh example   build and correct the bundled example with velmora-cli
#   ./dev.sh build     install what is missing and build
#   ./dev.sh fuzz      build and run only the fuzzers (VELMORA_FUZZ_SECONDS each, default 60)
#   ./dev.sh package   build and make the Debian package (build/velmora_*.deb) with CPack
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$root/build"
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
    cmake g++ make pkg-config git python3
    qt6-base-dev qt6-charts-dev qt6-svg-dev libgl-dev dpkg-dev
    libzip-dev zlib1g-dev libpugixml-dev libexpat1-dev libcsv-dev nlohmann-json3-dev
    libgtest-dev libbenchmark-dev libxml2-utils unzip xz-utils lintian
    clang libclang-rt-14-dev
    libreoffice-dev libreoffice-calc-nogui
    pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if ((${#missing[@]})); then
        local sudo=""
        if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
        echo "Installing: ${missing[*]}"
        $sudo apt-get update -q
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
    fi
}

# Compilers go through ccache where it is installed.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build_main() {
    # Debian's own Python 3, not one of a version manager's earlier in the PATH.
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=/usr/bin/python3 \
        "${launcher[@]}"
    cmake --build "$build" -j "$jobs"
}

# Fails when a source of src/, tests/ or bench/ differs from what clang-format 14 makes of
# it with the repository's .clang-format, and names the files.
check_format() {
    local format=clang-format-14 drifted
    command -v "$format" >/dev/null || format=clang-format
    "$format" --version | grep -q 'version 14\.' || { echo "check_format: needs clang-format 14" >&2; return 2; }
    drifted=$(cd "$root" && git ls-files -z -- 'src/*' 'tests/*' 'bench/*' | grep -zE '\.(c|cc|cpp|h|hpp)$' \
        | xargs -0 -r -n 25 -P "$jobs" "$format" --dry-run 2>&1 \
        | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*\[-Wclang-format-violations\]$/\1/p' | sort -u)
    if [ -n "$drifted" ]; then
        echo "Not formatted (clang-format -i FILE):"
        echo "$drifted" | sed 's/^/    /'
        return 1
    fi
    echo "All sources formatted."
}

# Everything but the window once more under AddressSanitizer and UBSan, warnings as
# errors; only the test programs are built. The office tests skip here: the main run has
# them. Build and run are apart so that ./dev.sh test builds while the main tests run.
sanitize_tree="$root/build-sanitize"
build_sanitized() {
    cmake -S "$root" -B "$sanitize_tree" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
        -DVELMORA_WERROR=ON -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF "${launcher[@]}"
    cmake --build "$sanitize_tree" -j "${1:-$jobs}" --target velmora_test_programs
}
test_sanitized() {
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$sanitize_tree" --output-on-failure -j "${1:-$jobs}"
}

# The engine tests under ThreadSanitizer; any reported race fails its test.
tsan_tree="$root/build-tsan"
build_tsan() {
    cmake -S "$root" -B "$tsan_tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TSAN=ON \
        -DVELMORA_TARGET_CLONES=OFF -DVELMORA_WERROR=ON -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF \
        "${launcher[@]}"
    cmake --build "$tsan_tree" -j "${1:-$jobs}" --target engine_tests
}
test_tsan() {
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir "$tsan_tree" -R '^engine_tests\.' --output-on-failure -j "${1:-$jobs}"
}

# Builds the RDML and the workbook fuzzers with clang; runs them side by side for a bounded
# time each, seeded with what the RDML and the spreadsheet tests write (renewed on
# every run) and with the corpus that earlier runs in this tree grew; any crash, leak or
# hang fails, and the input that made it is left in build-fuzz/.
fuzz="$root/build-fuzz"
build_fuzzer() {
    cmake -S "$root" -B "$fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF \
        "${launcher[@]}"
    cmake --build "$fuzz" -j "${1:-$jobs}" --target fuzz_rdml fuzz_workbook
}
run_fuzzer() {
    local seconds=${VELMORA_FUZZ_SECONDS:-60} rdml workbook status=0
    rm -rf "$fuzz/seeds" "$fuzz/workbook-seeds"
    mkdir -p "$fuzz/seeds" "$fuzz/corpus" "$fuzz/workbook-seeds" "$fuzz/workbook-corpus"
    VELMORA_FUZZ_CORPUS="$fuzz/seeds" "$build/tests/rdml/rdml_tests" --gtest_filter='FuzzSeeds.*' --gtest_brief=1
    cp "$root"/examples/rdml/*.rdml "$fuzz/seeds/" 2>/dev/null || true
    VELMORA_WORKBOOK_FUZZ_CORPUS="$fuzz/workbook-seeds" "$build/tests/spreadsheet/spreadsheet_tests" \
        --gtest_filter='CraftedWorkbooks.*' --gtest_brief=1
    "$fuzz/tests/fuzz/fuzz_rdml" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$fuzz/" \
        -print_final_stats=1 "$fuzz/corpus" "$fuzz/seeds" > "$fuzz/fuzz_rdml.log" 2>&1 &
    rdml=$!
    "$fuzz/tests/fuzz/fuzz_workbook" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$fuzz/" \
        -print_final_stats=1 "$fuzz/workbook-corpus" "$fuzz/workbook-seeds" > "$fuzz/fuzz_workbook.log" 2>&1 &
    workbook=$!
    children+=("$rdml" "$workbook")
    wait "$rdml" || status=1
    wait "$workbook" || status=1
    echo "== fuzz_rdml"; cat "$fuzz/fuzz_rdml.log"
    echo "== fuzz_workbook"; cat "$fuzz/fuzz_workbook.log"
    return "$status"
}

# Background work of this script: stages (each a process group of its own) and the
# fuzzers. All of it is stopped on every way out.
children=()
stop_children() {
    local pid
    for pid in "${children[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    done
}
trap stop_children EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The stages of ./dev.sh test: start_stage NAME NICENESS COMMAND... runs the command in a
# process group of its own at that niceness, with its output and its duration in
# $logs/NAME.log; wait_stages waits for every stage started and keeps its status.
logs="$build/ci-logs"
stage_names=()
stage_pids=()
stage_status=()
start_stage() {
    local name=$1 niceness=$2
    shift 2
    set -m
    (
        SECONDS=0
        trap 'echo "($name took ${SECONDS} s)"' EXIT
        renice -n "$niceness" "$BASHPID" >/dev/null
        "$@"
    ) > "$logs/$name.log" 2>&1 < /dev/null &
    set +m
    children+=("$!")
    stage_pids+=("$!")
    stage_names+=("$name")
}
wait_stages() {
    local i status
    for ((i = ${#stage_status[@]}; i < ${#stage_pids[@]}; ++i)); do
        status=0
        wait "${stage_pids[$i]}" || status=$?
        stage_status+=("$status")
    done
    children=()
}
# The status of the stage NAME, once waited for.
stage_result() {
    local i
    for i in "${!stage_names[@]}"; do
        if [ "${stage_names[$i]}" = "$1" ]; then return "${stage_status[$i]}"; fi
    done
    return 1
}

# The closing line of a ctest run in LOG ("100% tests passed, 0 tests failed out of N"),
# or nothing.
ctest_closing_line() {
    grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 || true
}

run_example() {
    "$root/examples/run_example.sh" "$build/src/cli/velmora-cli"
}

case "${1:-run}" in
    build)
        install_missing
        build_main
        ;;
    run)
        install_missing
        build_main
        if [ -x "$build/src/gui/velmora" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
            exec "$build/src/gui/velmora" "${@:2}"
        fi
        echo "No display: correcting the bundled example with the command line instead."
        run_example
        ;;
    example)
        install_missing
        build_main
        run_example
        ;;
    test)
        install_missing
        build_main
        rm -rf "$logs"
        mkdir -p "$logs"
        # While the main tests run, the sanitizer trees and the fuzzers are built at a lower
        # priority. The sanitizer runs follow side by side once the main tests are done, and
        # the fuzzers after them: each run holds tests or units to time limits, which the
        # machine must not be too loaded to keep (a workbook seed takes half of the
        # fuzzer's limit on its own).
        # Each build may take every core: at their priority they take what the main tests
        # leave, and all of it once those are done.
        start_stage format 10 check_format
        start_stage sanitizers-build 10 build_sanitized
        start_stage thread-sanitizer-build 10 build_tsan
        start_stage fuzzers-build 10 build_fuzzer
        # The Calc link's tests need an office: one of their own, started and stopped
        # around the run; without it they fail here instead of skipping.
        main_status=0
        main_start=$SECONDS
        VELMORA_REQUIRE_OFFICE=1 QT_QPA_PLATFORM=offscreen "$root/tests/calclink/with_office.sh" \
            ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | tee "$logs/tests.log" \
            || main_status=$?
        echo "(tests took $((SECONDS - main_start)) s)" >> "$logs/tests.log"
        wait_stages
        if stage_result sanitizers-build; then start_stage sanitizers 0 test_sanitized $((jobs / 2)); fi
        if stage_result thread-sanitizer-build; then
            start_stage thread-sanitizer 0 test_tsan $((jobs / 2))
        fi
        wait_stages
        if stage_result fuzzers-build; then start_stage fuzzers 0 run_fuzzer; fi
        wait_stages
        # The summary: every stage, a failed one with the end of its log; then the tests of
        # the three ctest runs and each other stage as one check, counted on the last line.
        passed=0
        failed=0
        echo
        echo "==== Summary"
        for i in "${!stage_names[@]}"; do
            name=${stage_names[$i]}
            if [ "${stage_status[$i]}" -ne 0 ]; then
                echo "---- $name failed; the end of $logs/$name.log:"
                tail -n 40 "$logs/$name.log" | sed 's/^/    /'
            fi
        done
        for i in -1 "${!stage_names[@]}"; do
            if [ "$i" -eq -1 ]; then
                name=tests status=$main_status
            else
                name=${stage_names[$i]} status=${stage_status[$i]}
            fi
            closing=$(ctest_closing_line "$logs/$name.log")
            took=$(tail -n 1 "$logs/$name.log" | sed -n 's/^(.* took \([0-9]*\) s)$/\1 s/p')
            [ "$status" -eq 0 ] || took="failed, status $status; $took"
            if [ -n "$closing" ]; then
                total=$(echo "$closing" | sed -E 's/.* out of ([0-9]+).*/\1/')
                bad=$(echo "$closing" | sed -E 's/.*, ([0-9]+) tests? failed.*/\1/')
                passed=$((passed + total - bad))
                failed=$((failed + bad))
                # A run whose tests passed but that failed on its own (a test program that
                # could not be listed) counts as one failure more.
                if [ "$bad" -eq 0 ] && [ "$status" -ne 0 ]; then failed=$((failed + 1)); fi
                echo "$name: $closing ($took)"
            elif [ "$status" -eq 0 ]; then
                passed=$((passed + 1))
                echo "$name: passed ($took)"
            else
                failed=$((failed + 1))
                echo "$name: FAILED ($took)"
            fi
        done
        echo "$passed passed, $failed failed"
        [ "$failed" -eq 0 ]
        ;;
    format)
        check_format
        ;;
    fuzz)
        install_missing
        build_main
        build_fuzzer
        run_fuzzer
        ;;
    package)
        install_missing
        build_main
        (cd "$build" && cpack -G DEB)
        ls "$build"/velmora_*.deb
        ;;
    *)
        echo "usage: ./dev.sh run|test|format|example|build|fuzz|package" >&2
        exit 2
        ;;
esac
