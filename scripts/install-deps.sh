#!/usr/bin/env bash
# Installs the Debian packages a build needs; silent when everything is present.
# Usage: scripts/install-deps.sh [core|windows|wine|lint|fuzz]...   (default: core)
# core also covers the desktop window (GTK, WebKitGTK), the interface build
# (Node.js and npm), the window tests (Xvfb and the X tools), the test that
# serves a published tree with nginx (only its binary is run, by the test),
# the package test (desktop-file-validate) and the format check (clang-format).
set -euo pipefail

declare -A groups=(
    [core]="cmake ninja-build g++ ccache pkg-config git libssl-dev zlib1g-dev nlohmann-json3-dev
            libfmt-dev libgtest-dev libgmock-dev libcpp-httplib-dev libcurl4-openssl-dev libzip-dev
            libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth xdotool imagemagick x11-utils openbox
            openjdk-17-jre-headless webkit2gtk-driver chromium chromium-driver librsvg2-bin nginx
            desktop-file-utils clang-format"
    [windows]="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nlohmann-json3-dev libfmt-dev librsvg2-bin icoutils python3"
    [wine]="wine wine64 googletest"
    [lint]="clang-tidy-19 python3"
    [fuzz]="clang-16 libclang-rt-16-dev cmake ninja-build libfmt-dev nlohmann-json3-dev"
)

wanted=()
for group in "${@:-core}"; do
    [[ -n "${groups[$group]+x}" ]] || { echo "install-deps: unknown group '$group'" >&2; exit 2; }
    for pkg in ${groups[$group]}; do wanted+=("$pkg"); done
done

# Node.js may come from another repository with npm inside; Debian's own
# packages are only wanted when there is none.
if [[ " ${*:-core} " == *" core "* ]] && ! command -v npm >/dev/null; then
    wanted+=(nodejs npm)
fi

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
