#!/usr/bin/env bash
# Starts the launcher core behind its loopback front with a home folder in
# .run-home/, and prints the address to open in a browser. Ctrl+C stops it.
set -euo pipefail
serve=${1:?usage: run-serve.sh PATH-TO-tarnholt-serve}
cd "$(dirname "$0")/.."
mkdir -p .run-home
echo "Home folder: $(pwd)/.run-home (log: .run-home/launcher.log)"
exec "$serve" -dir "$(pwd)/.run-home" -no-update
