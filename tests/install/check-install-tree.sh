#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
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
    # A version bump reaches every place that names the version.
    grep -q "<release version=\"$version\"" "$dest$prefix/share/metainfo/io.quorvel.Quorvel.metainfo.xml" ||
        fail "the metadata's releases do not name $version"
    zcat "$dest$prefix/share/doc/quorvel/changelog.gz" | head -1 | grep -q "^quorvel ($version)" ||
        fail "the changelog does not start with $version"
    # Nothing lands outside the prefix but the settings file.
    stray="$(cd "$dest" && find . -type f | grep -v "^.$prefix/" | grep -v "^.$etc/xdg/quorvel/" || true)"
    [ -z "$stray" ] || fail "files outside $prefix: $stray"
    "$dest$prefix/bin/quorvel" --version | grep -qx "quorvel $version" ||
        fail "the installed quorvel does not say its version"
    # Outside /usr the programs read the settings file their own install laid out (under /usr it
    # is /etc/xdg, which every XDG program reads): a value set there reaches both.
    if [ "$prefix" != /usr ]; then
        conf="$dest$etc/xdg/quorvel/quorvel.conf"
        sed -i 's|^#apiRoot=.*|apiRoot=http://installed.example/api/|' "$conf"
        for program in quorvel quorvel-cli; do
            set +e
            env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none XDG_CONFIG_HOME="$scratch/none" \
                XDG_CONFIG_DIRS="$scratch/none" "$dest$prefix/bin/$program" \
                $([ "$program" = quorvel-cli ] && echo ls) > /dev/null 2> "$scratch/err"
            rc=$?
            set -e
            [ "$rc" -eq 2 ] && grep -q "installed.example" "$scratch/err" ||
                fail "$program under $prefix does not read $etc/xdg/quorvel/quorvel.conf ($rc: $(cat "$scratch/err"))"
        done
    fi
done
echo "install tree: ok"
