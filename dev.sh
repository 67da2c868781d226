#!/usr/bin/env bash
# Sets up a Debian 12 machine for Velmora, builds it, and runs it.
#
#   ./dev.sh run       install what is missing, build, start the window (or, without a
#                      display, correct the bundled example with the command line)
#   ./dev.sh test      install what is missing, build, run every test, then build and
#                      run the core tests again under AddressSanitizer and UBSan
#   ./dev.sh example   build and correct the bundled example with velmora-cli
#   ./dev.sh build     install what is missing and build
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$root/build"
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
    cmake g++ make pkg-config git python3
    qt6-base-dev qt6-charts-dev libgl-dev
    libzip-dev zlib1g-dev libpugixml-dev libxlsxwriter-dev libcsv-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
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
        # The core libraries once more under the sanitizers, warnings as errors.
        cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
            -DVELMORA_WERROR=ON -DVELMORA_CORE_ONLY=ON -DVELMORA_BENCH=OFF
        cmake --build "$root/build-sanitize" -j "$jobs"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"
        ;;
    *)
        echo "usage: ./dev.sh run|test|example|build" >&2
        exit 2
        ;;
esac
