# SPDX-License-Identifier: Apache-2.0
# Shared by the install checks: failing with one clear line, and temporary folders that go away.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

scratch="$(mktemp -d)"
cleanup_scratch() { rm -rf "$scratch"; }
trap cleanup_scratch EXIT

# The width and height of a PNG file, from its header.
png_size() {
    python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
assert d[:8]==b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"
}

# Checks a tree rooted at $1 (an install's DESTDIR plus prefix, or / for the package) for the
# files a desktop needs, and runs the validators on them. $2 is where the settings file lives.
check_desktop_files() {
    local root="$1" etc="$2"
    local app=io.quorvel.Quorvel
    for program in quorvel quorvel-cli quorvel-devserver; do
        [ -x "$root/bin/$program" ] || fail "$root/bin/$program is not installed"
    done
    local desktop="$root/share/applications/$app.desktop"
    local metainfo="$root/share/metainfo/$app.metainfo.xml"
    [ -f "$desktop" ] || fail "no desktop entry at $desktop"
    [ -f "$metainfo" ] || fail "no AppStream metadata at $metainfo"
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
    appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli refuses $metainfo"
    grep -qx "Icon=$app" "$desktop" || fail "the desktop entry names another icon"
    grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" ||
        fail "the metadata launches another desktop entry"
    local exec
    exec="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
    [ -x "$root/bin/$exec" ] || fail "the desktop entry runs $exec, which is not installed"

    local icons="$root/share/icons/hicolor"
    [ -f "$icons/scalable/apps/$app.svg" ] || fail "no scalable icon"
    [ -f "$icons/symbolic/apps/$app-symbolic.svg" ] || fail "no symbolic icon"
    for size in 16 22 24 32 48 64 128 256; do
        local png="$icons/${size}x${size}/apps/$app.png"
        [ -f "$png" ] || fail "no ${size} px icon"
        [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
    done

    for page in quorvel quorvel-cli quorvel-devserver; do
        local man="$root/share/man/man1/$page.1.gz"
        [ -f "$man" ] || fail "no manual page $page(1)"
        gzip -t "$man" || fail "$man is not gzip"
        local warnings
        warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 > /dev/null)"
        [ -z "$warnings" ] || fail "$page(1) has warnings: $warnings"
        zcat "$man" | grep -q '@VERSION@' && fail "$page(1) still holds @VERSION@"
    done

    local conf="$etc/xdg/quorvel/quorvel.conf"
    [ -f "$conf" ] || fail "no installation settings file at $conf"
    # Placeholders only: a key that is set would send every user to a made-up host.
    if grep -Eq '^[[:space:]]*[A-Za-z]+[[:space:]]*=' "$conf"; then
        fail "$conf sets a value; every setting must be a commented placeholder"
    fi
    for key in apiRoot scrambleOffset shareLinkRoot caCertificates; do
        grep -q "^#$key=" "$conf" || fail "$conf has no placeholder for $key"
    done
    [ -f "$root/share/doc/quorvel/copyright" ] || fail "no copyright file"
}
