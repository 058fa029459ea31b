#!/usr/bin/env bash
# Fails when a name in our C++ breaks the convention of CONTRIBUTING.md, as
# clang-tidy's readability-identifier-naming checks it (.clang-tidy). Every
# Linux translation unit is checked against build/dev's compile commands and
# the Windows-only ones against build/windows-test's, so both builds must be
# configured first (make build, make test-windows do it). Headers are checked
# through the files that include them.
# Usage: scripts/check-naming.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=run-clang-tidy-19
fix=()
[[ "${1:-}" == "--fix" ]] && fix=(-fix)
for db in build/dev build/windows-test; do
    [[ -f $db/compile_commands.json ]] || { echo "check-naming: $db is not configured" >&2; exit 2; }
done

# Windows-only sources: those build/windows-test compiles and build/dev does not.
mapfile -t windows_only < <(python3 - <<'PY'
import json, os
root = os.getcwd() + "/"
def ours(db):
    return {e["file"] for e in json.load(open(db + "/compile_commands.json"))
            if e["file"].startswith(root) and not e["file"].startswith(root + "build/")
            and e["file"].endswith(".cpp")}
for f in sorted(ours("build/windows-test") - ours("build/dev")):
    print(f)
PY
)

status=0
"$tidy" -p build/dev -j "$(nproc)" -quiet "${fix[@]}" "^$PWD/(src|tools|tests)/" || status=1
"$tidy" -p build/windows-test -j "$(nproc)" -quiet "${fix[@]}" \
    -extra-arg=--target=x86_64-w64-mingw32 "${windows_only[@]}" || status=1
exit $status
