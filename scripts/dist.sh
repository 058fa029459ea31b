#!/usr/bin/env bash
# The last step of make package: the release packages into DIST, their sizes
# and MD5s printed and kept in DIST/MD5SUMS (check with: cd DIST && md5sum -c MD5SUMS).
#
#   tarnholt-launcher-linux-amd64.tar.gz   what a Linux player installs
#   tarnholt-launcher                      the Linux program alone, as in the tarball
#   tarnholt-launcher.exe                  the Windows program, ready to publish
#
# Usage: dist.sh LINUX-BUILD-DIR WINDOWS-BUILD-DIR DIST
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: dist.sh LINUX-BUILD-DIR WINDOWS-BUILD-DIR DIST" >&2; exit 2; }
linux=$1 windows=$2 dist=$3

read -r version revision <"$linux/launcher-version.txt"
read -r windows_version windows_revision <"$windows/launcher-version.txt"
if [[ "$version $revision" != "$windows_version $windows_revision" ]]; then
    echo "dist: the Linux build is $version (build $revision) but the Windows build is" \
         "$windows_version (build $windows_revision); build both from the same checkout." >&2
    exit 1
fi

sources=("$linux/package/tarnholt-launcher-linux-amd64.tar.gz" "$linux/tarnholt-launcher"
         "$windows/tarnholt-launcher.exe")
for source in "${sources[@]}"; do
    [[ -f "$source" ]] || { echo "dist: $source has not been built." >&2; exit 1; }
done

mkdir -p "$dist"
sums=
for source in "${sources[@]}"; do
    name=${source##*/}
    cp "$source" "$dist/.$name.part"
    mv -f "$dist/.$name.part" "$dist/$name"
    md5=$(md5sum "$dist/$name" | cut -d' ' -f1)
    sums+="$md5  $name"$'\n'
    printf '%-40s %10d bytes  md5 %s\n' "$dist/$name" "$(stat -c %s "$dist/$name")" "$md5"
done
printf '%s' "$sums" >"$dist/.MD5SUMS.part"
mv -f "$dist/.MD5SUMS.part" "$dist/MD5SUMS"
echo "Tarnholt Launcher $version (build $revision); MD5s in $dist/MD5SUMS"
