#!/usr/bin/env bash
# Runs a command beside a headless LibreOffice that listens on a pipe of its own:
#
#   tests/calclink/with_office.sh COMMAND [ARGS...]
#
# The office gets a fresh user profile and its own TMPDIR in a temporary folder, so it
# neither touches the user's settings nor leaves lock folders behind. The command sees
# the pipe's name in VELMORA_TEST_OFFICE_PIPE. The office is stopped and the folder
# removed on every path; the command's exit status is the script's.
set -euo pipefail

soffice=${VELMORA_SOFFICE:-soffice}
command -v "$soffice" >/dev/null || { echo "with_office: $soffice not found" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-office.XXXXXX")
pipe="velmora-test-$$"
office_pid=""

stop_office() {
    if [ -n "$office_pid" ] && kill -0 "$office_pid" 2>/dev/null; then
        kill "$office_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$office_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$office_pid" 2>/dev/null || true
        wait "$office_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_office EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/tmp"
TMPDIR="$work/tmp" "$soffice" --headless --invisible --norestore --nologo --nodefault \
    --nolockcheck -env:UserInstallation="file://$work/profile" \
    --accept="pipe,name=$pipe;urp;" >"$work/office.log" 2>&1 &
office_pid=$!

# The office answers once its pipe exists; a first start with a fresh profile takes a few
# seconds.
for _ in $(seq 600); do
    if ls /tmp/OSL_PIPE_*_"$pipe" "$work"/tmp/OSL_PIPE_*_"$pipe" >/dev/null 2>&1; then break; fi
    if ! kill -0 "$office_pid" 2>/dev/null; then
        echo "with_office: the office ended while starting:" >&2
        cat "$work/office.log" >&2
        exit 2
    fi
    sleep 0.1
done

export VELMORA_TEST_OFFICE_PIPE="$pipe"
status=0
"$@" || status=$?
exit "$status"
