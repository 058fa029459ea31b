#!/usr/bin/env bash
# make run: the demo network and the launcher pointed at it, with a home folder
# in .run-home/. With a display the launcher window opens; without one the
# loopback front starts and prints the address to open in a browser. The demo
# network stops when the launcher does. OFFER_UPDATE=1 has the demo network
# offer a launcher update, which the launcher installs and restarts into.
set -euo pipefail
build=${1:?usage: run-demo.sh BUILD-DIR}
cd "$(dirname "$0")/.."
home="$(pwd)/.run-home"
mkdir -p "$home"
state=$(mktemp -d)
devnet_pid=
cleanup() {
    if [[ -n "$devnet_pid" ]]; then kill "$devnet_pid" 2>/dev/null || true; wait "$devnet_pid" 2>/dev/null || true; fi
    rm -rf "$state"
}
trap cleanup EXIT

launcher="$build/tarnholt-launcher"
offer=()
if [[ -n "${OFFER_UPDATE:-}" ]]; then
    # The launcher replaces its own file when it updates: run a copy.
    mkdir "$state/bin"
    cp "$launcher" "$state/bin/"
    launcher="$state/bin/tarnholt-launcher"
    offer=(-offer-update)
    export TARNHOLT_CHECK_UPDATE=1
fi
"$build/tarnholt-devnet" -listen 127.0.0.1:0 -network-file "$state/network.json" \
    -launcher "$launcher" "${offer[@]}" >"$state/devnet.out" 2>"$home/devnet.log" &
devnet_pid=$!
for _ in $(seq 100); do
    [[ -s "$state/devnet.out" ]] && break
    kill -0 "$devnet_pid" 2>/dev/null || { echo "the demo network did not start; see $home/devnet.log" >&2; exit 1; }
    sleep 0.1
done
echo "Demo network: $(head -1 "$state/devnet.out" | cut -d' ' -f2) (accounts: see README)"
echo "Home folder: $home (log: $home/launcher.log)"
export TARNHOLT_NETWORK="$state/network.json"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    status=0
    "$launcher" -dir "$home" || status=$?
    # An updated launcher took over from the one started here: keep the demo
    # network while it runs.
    while pgrep -f -x "$launcher -dir $home" >/dev/null; do status=0; sleep 1; done
    exit "$status"
else
    echo "No display here: open the address below in a browser (Ctrl+C stops)."
    "$build/tarnholt-serve" -dir "$home" -no-update
fi
