#!/usr/bin/env bash
# DESTDIR=<tmp> cmake --install lays out the programs, the desktop entry, the metadata, the
# icons, the manual pages and the settings file, for a distribution's prefix and for another.
#   check-install-tree.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
. "$(dirname "$0")/lib.sh"

# prefix | where the settings file must land
cases=(
    "/usr|/etc"
    "/usr/local|/usr/local/etc"
    "/opt/quorvel|/opt/quorvel/etc"
)
for entry in "${cases[@]}"; do
    prefix="${entry%%|*}"
    etc="${entry##*|}"
    dest="$scratch/${prefix//\//_}"
    echo "== prefix $prefix"
    DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" ||
        { cat "$scratch/install.log"; fail "cmake --install failed for the prefix $prefix"; }
    check_desktop_files "$dest$prefix" "$dest$etc"
    # Nothing lands outside the prefix but the settings file.
    stray="$(cd "$dest" && find . -type f | grep -v "^.$prefix/" | grep -v "^.$etc/xdg/quorvel/" || true)"
    [ -z "$stray" ] || fail "files outside $prefix: $stray"
    "$dest$prefix/bin/quorvel" --version | grep -qx "quorvel $version" ||
        fail "the installed quorvel does not say its version"
done
echo "install tree: ok"
