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
# A signal ends the command too (with TERM: a background command ignores INT), and the
# EXIT trap then stops the office.
command_pid=""
on_signal() {
    if [ -n "$command_pid" ]; then kill -TERM "$command_pid" 2>/dev/null || true; fi
    exit "$1"
}
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP

mkdir -p "$work/tmp"
TMPDIR="$work/tmp" "$soffice" --headless --invisible --norestore --nologo --nodefault \
    --nolockcheck -env:UserInstallation="file://$work/profile" \
    --accept="pipe,name=$pipe;urp;" >"$work/office.log" 2>&1 &
office_pid=$!

# The office answers once its pipe exists, in /tmp or in its own TMPDIR; a first start with
# a fresh profile takes a second or two.
pipe_ready() {
    compgen -G "/tmp/OSL_PIPE_*_$pipe" >/dev/null || compgen -G "$work/tmp/OSL_PIPE_*_$pipe" >/dev/null
}
ready=""
for _ in $(seq 600); do
    if pipe_ready; then ready=1; break; fi
    if ! kill -0 "$office_pid" 2>/dev/null; then
        echo "with_office: the office ended while starting:" >&2
        cat "$work/office.log" >&2
        exit 2
    fi
    sleep 0.1
done
if [ -z "$ready" ]; then
    echo "with_office: the office's pipe did not appear within 60 s:" >&2
    cat "$work/office.log" >&2
    exit 2
fi

# The command runs in the background so that a signal reaches the traps at once rather
# than after the command ends; it keeps the script's standard input.
export VELMORA_TEST_OFFICE_PIPE="$pipe"
"$@" 0<&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=""
exit "$status"
