#!/usr/bin/env bash
# Runs every fuzz target in BUILD_DIR for SECONDS each; a crash or sanitizer
# report stops the run with the reproducer left in BUILD_DIR/crashes.
# Usage: scripts/run-fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
mkdir -p "$build/crashes"
for target in "$build"/*_fuzz; do
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzz: $name for ${seconds}s" >&2
    "$target" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 2>"$build/$name.log" ||
        { tail -n 40 "$build/$name.log" >&2; echo "fuzz: $name failed" >&2; exit 1; }
    grep -E '^stat::number_of_executed_units' "$build/$name.log" >&2 || true
done
