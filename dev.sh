#!/usr/bin/env bash
# Sets up a Debian 12 machine for Velmora, builds it, and runs it.
#
#   ./dev.sh run       install what is missing, build, start the window (or, without a
#                      display, correct the bundled example with the command line)
#   ./dev.sh test      install what is missing, build, run every test, build and run
#                      the core tests again under AddressSanitizer and UBSan, and run
#                      the RDML fuzzer for a minute
#   ./dev.sh example   build and correct the bundled example with velmora-cli
#   ./dev.sh build     install what is missing and build
#   ./dev.sh fuzz      build and run only the RDML fuzzer (VELMORA_FUZZ_SECONDS, default 60)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$root/build"
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
    cmake g++ make pkg-config git python3
    qt6-base-dev libgl-dev
    libzip-dev zlib1g-dev libpugixml-dev libxlsxwriter-dev libcsv-dev nlohmann-json3-dev
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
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

# Builds the RDML fuzzer with clang and runs it for a bounded time on the seed corpus
# that the RDML tests write; any crash, leak or hang fails.
run_fuzzer() {
    local fuzz="$root/build-fuzz"
    cmake -S "$root" -B "$fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF
    cmake --build "$fuzz" -j "$jobs" --target fuzz_rdml
    rm -rf "$fuzz/seeds" "$fuzz/corpus"
    mkdir -p "$fuzz/seeds" "$fuzz/corpus"
    VELMORA_FUZZ_CORPUS="$fuzz/seeds" "$build/tests/rdml/rdml_tests" --gtest_filter='FuzzSeeds.*' --gtest_brief=1
    cp "$root"/examples/rdml/*.rdml "$fuzz/seeds/" 2>/dev/null || true
    "$fuzz/tests/fuzz/fuzz_rdml" -max_total_time="${VELMORA_FUZZ_SECONDS:-60}" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$fuzz/corpus" "$fuzz/seeds"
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
        QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$jobs"
        # Everything but the window once more under the sanitizers, warnings as errors.
        cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
            -DVELMORA_WERROR=ON -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF
        cmake --build "$root/build-sanitize" -j "$jobs"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"
        run_fuzzer
        # The suite's summary last.
        QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" -j "$jobs"
        ;;
    fuzz)
        install_missing
        build_main
        run_fuzzer
        ;;
    *)
        echo "usage: ./dev.sh run|test|example|build|fuzz" >&2
        exit 2
        ;;
esac
