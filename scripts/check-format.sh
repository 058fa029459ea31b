#!/usr/bin/env bash
# Fails when a C++ file of the checkout differs from what clang-format makes of
# it (.clang-format). `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
    exec clang-format -i "${files[@]}"
fi
exec clang-format --dry-run -Werror "${files[@]}"
