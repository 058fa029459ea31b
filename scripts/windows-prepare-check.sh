#!/usr/bin/env bash
# The Windows build's preparation run against the demo network, under Wine,
# compared with the Linux build's: every file the Windows run places must be
# there on Linux with the same MD5 (Linux gets its own runtime and natives on
# top), and a second run must find everything current.
set -euo pipefail
win=${1:?usage: windows-prepare-check.sh WINDOWS-BUILD-DIR LINUX-BUILD-DIR}
dev=${2:?usage: windows-prepare-check.sh WINDOWS-BUILD-DIR LINUX-BUILD-DIR}
work=$(mktemp -d)
devnet_pid=
cleanup() {
    if [[ -n "$devnet_pid" ]]; then kill "$devnet_pid" 2>/dev/null || true; wait "$devnet_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

"$dev/tarnholt-devnet" -listen 127.0.0.1:0 -data "$work/data" >"$work/devnet.out" 2>"$work/devnet.err" &
devnet_pid=$!
for _ in $(seq 100); do [[ -s "$work/devnet.out" ]] && break; sleep 0.1; done
cdn="$(head -1 "$work/devnet.out" | cut -d' ' -f2)/cdn"

winhome="Z:${work//\//\\}\\win"
prepare_windows() { scripts/run-under-wine.sh "$win" "$win/tarnholt-tool.exe" prepare -dir "$winhome" -cdn "$cdn" vale 2>/dev/null | tr -d '\r'; }
first=$(prepare_windows)
second=$(prepare_windows)
"$dev/tarnholt-tool" prepare -dir "$work/linux" -cdn "$cdn" vale >/dev/null

sums() { (cd "$1" && find . -type f ! -name '*.log' ! -name launcher_snapshot.json -exec md5sum {} + | sort); }
sums "$work/win" >"$work/win.txt"
sums "$work/linux" >"$work/linux.txt"
missing=$(comm -23 "$work/win.txt" "$work/linux.txt")

echo "Windows: $first"
echo "Windows, again: $second"
status=0
[[ -n "$missing" ]] && { echo "placed differently on Windows:"; echo "$missing"; status=1; }
[[ $(wc -l <"$work/win.txt") -ge 10 ]] || { echo "too few files placed on Windows"; status=1; }
[[ "$second" == *" 0 files transferred"* ]] || { echo "the second run transferred files again"; status=1; }
[[ $status -eq 0 ]] && echo "prepare on Windows: $(wc -l <"$work/win.txt") files, each as on Linux; nothing fetched twice"
exit "$status"
