#!/usr/bin/env bash
# The preparation benchmark in one command: builds the loopback file server,
# then generates the data, measures and cleans up (see bench/README.md).
#   bench/run.sh [--keep] [--reps N]
# TARNHOLT_TOOL picks another tarnholt-tool build (default: build/dev).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=${TARNHOLT_TOOL:-$repo/build/dev/tarnholt-tool}
if [[ ! -x $tool ]]; then
    echo "no $tool: run 'make build' first" >&2
    exit 1
fi

cmake -S "$repo/bench" -B "$repo/build/bench" -G Ninja >/dev/null
cmake --build "$repo/build/bench" >/dev/null

exec python3 "$repo/bench/bench.py" --tool "$tool" --server "$repo/build/bench/bench-file-server" \
    --work "$repo/build/bench/data" "$@"
