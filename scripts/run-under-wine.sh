#!/usr/bin/env bash
# Runs a Windows test executable under Wine with a prefix of its own in the
# build folder (created on first use), quietly, and passes its exit code on.
set -euo pipefail
build=${1:?usage: run-under-wine.sh BUILD-DIR PROGRAM [ARGS...]}
shift
export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -d "$WINEPREFIX" ]]; then
    echo "Creating the Wine prefix in $WINEPREFIX (once)..."
    wineboot -i >/dev/null 2>&1 || true
fi
# A warm wine server: later starts take a fraction of a second.
wineserver -p 2>/dev/null || true  # already running after wineboot
wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
status=0
wine "$@" </dev/null || status=$?
wineserver -k || true
exit "$status"
