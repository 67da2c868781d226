#!/usr/bin/env bash
# Sets up a Debian 12 machine for Velmora, builds it, and runs it.
#
#   ./dev.sh run       install what is missing, build, start the window (or, without a
#                      display, correct the bundled example with the command line)
#   ./dev.sh test      install what is missing, build, run every test (beside a headless
#                      LibreOffice for the Calc link), build and run the core tests again
#                      under AddressSanitizer and UBSan, and run the RDML and the workbook
#                      fuzzers for a minute each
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
    libzip-dev zlib1g-dev libpugixml-dev libexpat1-dev libxlsxwriter-dev libcsv-dev nlohmann-json3-dev
    libgtest-dev libbenchmark-dev libxml2-utils unzip xz-utils
    clang libclang-rt-14-dev
    libreoffice-dev libreoffice-calc-nogui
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

build_main() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j "$jobs"
}

# Builds the RDML and the workbook fuzzers with clang and runs each for a bounded time on
# the seed corpus that the RDML and the spreadsheet tests write; any crash, leak or hang
# fails.
run_fuzzer() {
    local fuzz="$root/build-fuzz"
    cmake -S "$root" -B "$fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF
    cmake --build "$fuzz" -j "$jobs" --target fuzz_rdml fuzz_workbook
    rm -rf "$fuzz/seeds" "$fuzz/corpus" "$fuzz/workbook-seeds" "$fuzz/workbook-corpus"
    mkdir -p "$fuzz/seeds" "$fuzz/corpus" "$fuzz/workbook-seeds" "$fuzz/workbook-corpus"
    VELMORA_FUZZ_CORPUS="$fuzz/seeds" "$build/tests/rdml/rdml_tests" --gtest_filter='FuzzSeeds.*' --gtest_brief=1
    cp "$root"/examples/rdml/*.rdml "$fuzz/seeds/" 2>/dev/null || true
    "$fuzz/tests/fuzz/fuzz_rdml" -max_total_time="${VELMORA_FUZZ_SECONDS:-60}" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$fuzz/corpus" "$fuzz/seeds"
    VELMORA_WORKBOOK_FUZZ_CORPUS="$fuzz/workbook-seeds" "$build/tests/spreadsheet/spreadsheet_tests" \
        --gtest_filter='CraftedWorkbooks.*' --gtest_brief=1
    "$fuzz/tests/fuzz/fuzz_workbook" -max_total_time="${VELMORA_FUZZ_SECONDS:-60}" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$fuzz/workbook-corpus" "$fuzz/workbook-seeds"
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
        # The Calc link's tests need an office: one of their own, started and stopped
        # around the run; without it they fail here instead of skipping.
        VELMORA_REQUIRE_OFFICE=1 QT_QPA_PLATFORM=offscreen "$root/tests/calclink/with_office.sh" \
            ctest --test-dir "$build" --output-on-failure -j "$jobs"
        # Everything but the window once more under the sanitizers, warnings as errors.
        cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
            -DVELMORA_WERROR=ON -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF
        cmake --build "$root/build-sanitize" -j "$jobs"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"
        run_fuzzer
        # The suite's summary last.
        VELMORA_REQUIRE_OFFICE=1 QT_QPA_PLATFORM=offscreen "$root/tests/calclink/with_office.sh" \
            ctest --test-dir "$build" -j "$jobs"
        ;;
    fuzz)
        install_missing
        build_main
        run_fuzzer
        ;;
    package)
        install_missing
        build_main
        (cd "$build" && cpack -G DEB)
        ls "$build"/velmora_*.deb
        ;;
    *)
        echo "usage: ./dev.sh run|test|example|build|fuzz|package" >&2
        exit 2
        ;;
esac
