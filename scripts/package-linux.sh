#!/usr/bin/env bash
# Packs a built Linux launcher into tarnholt-launcher-linux-amd64.tar.gz:
#
#   tarnholt-launcher-VERSION/
#     tarnholt-launcher            the program, byte for byte as built
#     install.sh                   per-user install and --uninstall
#     tarnholt-launcher.desktop    the menu entry (install.sh fills in the path)
#     icons/SIZExSIZE/tarnholt-launcher.png, icons/scalable/tarnholt-launcher.svg
#     VERSION                      "VERSION (build REVISION)"
#     README.txt
#
# Usage: package-linux.sh LAUNCHER ICON-DIR VERSION-FILE OUT.tar.gz
#   ICON-DIR holds tarnholt-launcher-SIZE.png as the build draws them;
#   VERSION-FILE is the build tree's launcher-version.txt ("1.0.0 abc1234").
set -euo pipefail

[[ $# -eq 4 ]] || { echo "usage: package-linux.sh LAUNCHER ICON-DIR VERSION-FILE OUT.tar.gz" >&2; exit 2; }
launcher=$1 icon_dir=$2 version_file=$3 out=$4
resources=$(cd "$(dirname "$0")/../resources" && pwd)

read -r version revision <"$version_file" || true
[[ -n "${version:-}" && -n "${revision:-}" ]] ||
    { echo "package-linux: $version_file does not name a version and a revision" >&2; exit 1; }
[[ -x "$launcher" ]] || { echo "package-linux: $launcher is not a built program" >&2; exit 1; }

out_dir=$(dirname "$out")
mkdir -p "$out_dir"
stage=$(mktemp -d "$out_dir/.package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
top=tarnholt-launcher-$version
root=$stage/$top
mkdir -p "$root/icons/scalable"

install -m 755 "$launcher" "$root/tarnholt-launcher"
install -m 755 "$resources/linux/install.sh" "$root/install.sh"
install -m 644 "$resources/linux/tarnholt-launcher.desktop" "$root/tarnholt-launcher.desktop"
install -m 644 "$resources/linux/README.txt" "$root/README.txt"
install -m 644 "$resources/icon.svg" "$root/icons/scalable/tarnholt-launcher.svg"
sizes=0
for png in "$icon_dir"/tarnholt-launcher-*.png; do
    [[ -e "$png" ]] || break
    size=${png##*/tarnholt-launcher-}
    size=${size%.png}
    mkdir -p "$root/icons/${size}x${size}"
    install -m 644 "$png" "$root/icons/${size}x${size}/tarnholt-launcher.png"
    sizes=$((sizes + 1))
done
[[ $sizes -gt 0 ]] || { echo "package-linux: no tarnholt-launcher-SIZE.png in $icon_dir" >&2; exit 1; }
printf '%s (build %s)\n' "$version" "$revision" >"$root/VERSION"

# Same names, order and owners whoever packs it; written beside, then renamed.
tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu -C "$stage" -cf - "$top" |
    gzip -n >"$stage/package.tar.gz"
mv -f "$stage/package.tar.gz" "$out"
