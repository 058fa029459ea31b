#!/bin/sh
# Installs Tarnholt Launcher for the user who runs it; no root needed.
#
#   program     DATA/tarnholt-launcher/tarnholt-launcher, in a folder of the
#               user's own so the launcher can replace its file when it updates
#   command     BIN/tarnholt-launcher, a link to the program
#   menu entry  DATA/applications/tarnholt-launcher.desktop
#   icons       DATA/icons/hicolor/SIZE/apps/tarnholt-launcher.png (and .svg)
#
# DATA is $XDG_DATA_HOME or ~/.local/share and BIN is ~/.local/bin, or
# PREFIX/share and PREFIX/bin with --prefix PREFIX. Every file, link and folder
# it makes is listed in DATA/tarnholt-launcher/installed-files; --uninstall
# removes those and the self-update's leftovers, nothing else.
set -eu

name=tarnholt-launcher
usage() {
    cat <<EOF
Usage: install.sh [--prefix DIR] [--uninstall]

Installs Tarnholt Launcher for the current user, without root: the program in
\${XDG_DATA_HOME:-~/.local/share}/$name/, a command in ~/.local/bin/, an entry
in the applications menu and its icons.

  --prefix DIR   install under DIR/share and DIR/bin instead
  --uninstall    remove what an earlier install put in place (give the same
                 --prefix); the launcher's games and settings are kept
  -h, --help     show this text
EOF
}

installing=
die() {
    printf 'install.sh: %s\n' "$*" >&2
    # What was placed before the failure stays removable by --uninstall.
    if [ -n "$installing" ]; then write_record 2>/dev/null || true; fi
    exit 1
}

prefix=
action=install
while [ $# -gt 0 ]; do
    case $1 in
        --prefix) [ $# -ge 2 ] || { printf 'install.sh: --prefix needs a folder\n' >&2; exit 2; }
                  prefix=$2; shift ;;
        --prefix=*) prefix=${1#--prefix=} ;;
        --uninstall) action=uninstall ;;
        -h|--help) usage; exit 0 ;;
        *) printf 'install.sh: unknown argument "%s"\n\n' "$1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

# Files owned by root in a player's home would stop the launcher from updating itself.
if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    die "run install.sh as $SUDO_USER, without sudo: it installs into your own home folder and needs no root."
fi

if [ -n "$prefix" ]; then
    case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
    data=$prefix/share
    bin=$prefix/bin
else
    [ -n "${HOME:-}" ] || die "HOME is not set, so there is no home folder to install into; set HOME or give --prefix DIR."
    # A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
    case ${XDG_DATA_HOME:-} in
        /*) data=$XDG_DATA_HOME ;;
        *) data=$HOME/.local/share ;;
    esac
    bin=$HOME/.local/bin
fi
case $data$bin in
    *'
'*) die "the install folders may not contain a line break." ;;
esac

app=$data/$name
exe=$app/$name
record=$app/installed-files
link=$bin/$name
desktop=$data/applications/$name.desktop
icons=$data/icons/hicolor
launcher_home=${XDG_DATA_HOME:-${HOME:-~}/.local/share}/.tarnholt

# Lines "dir PATH", "file PATH" and "link PATH": what this install made.
made=
note() {
    case "
$made" in
        *"
$1 $2
"*) ;;
        *) made="$made$1 $2
" ;;
    esac
}

write_record() {
    [ -d "$app" ] || return 1
    printf '%s' "$made" >"$record.part" && mv -f -- "$record.part" "$record"
}

# Creates a folder and its missing parents, noting each one it makes.
make_dir() {
    [ -d "$1" ] && return 0
    make_dir "$(dirname -- "$1")"
    mkdir -- "$1" || die "cannot create the folder $1."
    note dir "$1"
}

# Copies to a temporary name beside the target, then renames: a reader never
# sees half a file, and a running launcher keeps its old file until it ends.
put() {
    part=$(dirname -- "$2")/.$(basename -- "$2").part
    if cp -- "$1" "$part" && chmod "$3" "$part" && mv -f -- "$part" "$2"; then
        note file "$2"
    else
        rm -f -- "$part"
        die "cannot write $2."
    fi
}

# A string value of a desktop entry: backslashes doubled.
desktop_string() {
    printf '%s' "$1" | sed 's/\\/\\\\/g'
}

# One argument of an Exec key: % doubled; quoted, with \ " ` $ escaped, when it
# holds a reserved character; then written as a string value.
desktop_exec_arg() {
    arg=$(printf '%s' "$1" | sed 's/%/%%/g')
    if printf '%s' "$arg" | grep -q '[] 	"'"'"'\\><~|&;$*?#()`[]'; then
        arg=\"$(printf '%s' "$arg" | sed 's/[\\"`$]/\\&/g')\"
    fi
    desktop_string "$arg"
}

# The packages of a Debian or Ubuntu system that hold the libraries the launcher links.
package_of() {
    case $1 in
        libwebkit2gtk-4.1.so.*) echo libwebkit2gtk-4.1-0 ;;
        libjavascriptcoregtk-4.1.so.*) echo libjavascriptcoregtk-4.1-0 ;;
        libgtk-3.so.* | libgdk-3.so.*) echo libgtk-3-0 ;;
        libsoup-3.0.so.*) echo libsoup-3.0-0 ;;
        libcurl.so.*) echo libcurl4 ;;
        libzip.so.*) echo libzip4 ;;
        libfmt.so.*) echo "libfmt${1#libfmt.so.}" ;;
        libssl.so.* | libcrypto.so.*) echo libssl3 ;;
        *) echo "(the package with $1)" ;;
    esac
}

check_libraries() {
    command -v ldd >/dev/null 2>&1 || return 0
    missing=$(ldd "$1" 2>/dev/null | awk '/=> not found/ { print $1 }')
    [ -n "$missing" ] || return 0
    packages=
    for lib in $missing; do
        pkg=$(package_of "$lib")
        case " $packages " in *" $pkg "*) ;; *) packages="$packages $pkg" ;; esac
    done
    printf 'Note: the launcher needs libraries this system lacks:' >&2
    printf ' %s' $missing >&2
    printf '.\nOn Debian or Ubuntu install them with: sudo apt install%s\n' "$packages" >&2
}

install_launcher() {
    src=$(cd -- "$(dirname -- "$0")" && pwd)
    for f in "$name" "$name.desktop" icons VERSION; do
        [ -e "$src/$f" ] || die "$src/$f is missing: run install.sh from the unpacked package folder (to remove an installation, add --uninstall)."
    done
    version=$(cat -- "$src/VERSION")

    installing=1
    # An earlier install's record is kept: its folders stay ours to remove.
    if [ -f "$record" ]; then
        while IFS= read -r line; do
            [ -n "$line" ] && note "${line%% *}" "${line#* }"
        done <"$record"
    fi

    make_dir "$app"
    put "$src/$name" "$exe" 755
    put "$src/install.sh" "$app/install.sh" 755
    write_record

    make_dir "$data/applications"
    part=$(dirname -- "$desktop")/.$name.desktop.part
    exec_arg=$(desktop_exec_arg "$exe")
    try_exec=$(desktop_string "$exe")
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            Exec=*) printf 'Exec=%s\n' "$exec_arg" ;;
            TryExec=*) printf 'TryExec=%s\n' "$try_exec" ;;
            *) printf '%s\n' "$line" ;;
        esac
    done <"$src/$name.desktop" >"$part" || die "cannot write $desktop."
    mv -f -- "$part" "$desktop" || die "cannot write $desktop."
    note file "$desktop"

    for dir in "$src"/icons/*/; do
        size=$(basename -- "$dir")
        for icon in "$dir"*; do
            make_dir "$icons/$size/apps"
            put "$icon" "$icons/$size/apps/$name.${icon##*.}" 644
        done
    done

    make_dir "$bin"
    link_note=
    if [ -L "$link" ] && [ "$(readlink -- "$link")" = "$exe" ]; then
        note link "$link"
    elif [ -e "$link" ] || [ -L "$link" ]; then
        link_note="$link already exists and is not this launcher's, so it was left alone."
    else
        ln -s -- "$exe" "$link" || die "cannot create the link $link."
        note link "$link"
    fi

    write_record || die "cannot write $record."
    installing=

    cat <<EOF
Tarnholt Launcher $version is installed for $(id -un 2>/dev/null || echo you):
  program     $exe
  command     $link
  menu entry  $desktop
Start it from the applications menu (Games) or with: $link
It keeps its games and settings in $launcher_home.
To remove it: $app/install.sh --uninstall${prefix:+ --prefix "$prefix"}
EOF
    [ -z "$link_note" ] || printf 'Note: %s\n' "$link_note"
    case ":${PATH:-}:" in
        *":$bin:"*) ;;
        *) printf 'Note: %s is not on your PATH; the menu entry works all the same.\n' "$bin" ;;
    esac
    check_libraries "$exe"
}

# Only files under the two install folders are ever removed; a folder goes
# only when empty.
ours() {
    case $1 in "$data"/* | "$bin"/*) return 0 ;; *) return 1 ;; esac
}

uninstall_launcher() {
    [ -f "$record" ] || die "nothing to uninstall: there is no installation record at $record (give the same --prefix as when installing)."
    dirs=
    while IFS= read -r line; do
        path=${line#* }
        case ${line%% *} in
            file) if ours "$path"; then rm -f -- "$path"; fi ;;
            # A link the player has since replaced is theirs now.
            link) if ours "$path" && [ -L "$path" ] && [ "$(readlink -- "$path")" = "$exe" ]; then rm -f -- "$path"; fi ;;
            dir) dirs="$path
$dirs" ;;
        esac
    done <"$record"
    # A self-update leaves these beside the program while it runs.
    rm -f -- "$app/.$name.new" "$app/.$name.old" "$record"
    # Deepest first; a folder that holds anything else stays.
    printf '%s' "$dirs" | while IFS= read -r dir; do
        rmdir -- "$dir" 2>/dev/null || true
    done
    echo "Tarnholt Launcher is removed. Its games and settings in $launcher_home were kept; delete that folder to remove them too."
}

case $action in
    install) install_launcher ;;
    uninstall) uninstall_launcher ;;
esac
