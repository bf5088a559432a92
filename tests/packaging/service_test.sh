#!/usr/bin/env bash
# Checks the systemd user unit of the hot folder: `systemd-analyze verify` finds nothing wrong in
# the copy that runs the build's converter ($2), with the suite's manual pages ($3) for its
# Documentation=; the installed unit ($1) is the same but for the command it runs, the package's
# command on the path. Needs no running systemd.
set -uo pipefail
installed=$1
built=$2
manual_pages=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

mkdir -p "$work/man/man1" "$work/runtime"
chmod 700 "$work/runtime"
cp "$manual_pages"/*.1 "$work/man/man1/"
if ! output=$(XDG_RUNTIME_DIR="$work/runtime" MANPATH="$work/man" \
    systemd-analyze --user verify "$built" 2>&1); then
    fail "systemd-analyze verify: $output"
elif [ -n "$output" ]; then
    fail "systemd-analyze verify says: $output"
fi

grep -qx 'ExecStart=/usr/bin/pixavo-imgmill' "$installed" || fail "the installed unit's command"
diff <(grep -v '^ExecStart=' "$installed") <(grep -v '^ExecStart=' "$built") >/dev/null ||
    fail "the two units differ beyond their command"
for line in 'WantedBy=default.target' 'Restart=on-failure' 'KillMode=mixed' 'KillSignal=SIGTERM'; do
    grep -qx "$line" "$installed" || fail "no $line"
done
grep -q '^RestartSec=[1-9]' "$installed" || fail "no pause before a restart"
grep -q '^TimeoutStopSec=[1-9]' "$installed" || fail "no time limit of the stop"

[ "$failures" -eq 0 ] && echo "the unit is sound"
exit $((failures > 0))
