#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package from the build folder, checks its name, its Depends and lintian's
# verdict, installs it with apt-get and checks the installed programs and files.
#   check-package.sh BUILD_DIR VERSION
#
# The install goes onto this machine when the test may use apt-get (root, or sudo without a
# password), and the package is purged again afterwards unless it was installed before. Without
# that right the package is unpacked into a scratch root instead and apt-get only simulates the
# install, which still proves that every dependency resolves.
set -euo pipefail
build="$1"
version="$2"
. "$(dirname "$0")/lib.sh"

arch="$(dpkg --print-architecture)"
echo "== cpack"
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" > cpack.log 2>&1) ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb="$scratch/out/quorvel_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"

echo "== Depends"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "$depends"
# From shlibdeps, and what Qt, the keychain and the uploads load at run time.
for needed in libc6 libqt6core6 libqt6gui6 libqt6quick6 libqt6widgets6 libqt6network6 \
    libqt6keychain1 qml6-module-qtquick-controls qml6-module-qt5compat-graphicaleffects \
    qml6-module-qtquick-dialogs qt6-qpa-plugins libsecret-1-0 libqt6svg6 libcurl4; do
    echo "$depends" | grep -Eq "(^|, )$needed( |,|$)" || fail "Depends lacks $needed"
done

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | tee "$scratch/lintian.log" ||
    fail "lintian reports errors"

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2> /dev/null && run_as_root=(sudo -n)
fi
if [ "$(id -u)" -eq 0 ] || [ ${#run_as_root[@]} -gt 0 ]; then
    echo "== apt-get install on this machine"
    was_installed=no
    dpkg-query -W -f='${Status}' quorvel 2> /dev/null | grep -q "install ok installed" &&
        was_installed=yes
    # The test installs into the system itself, so it leaves it as it found it.
    restore() {
        if [ "$was_installed" = no ]; then
            "${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
                apt-get purge -y -qq -o DPkg::Lock::Timeout=600 quorvel > /dev/null 2>&1 || true
        fi
        cleanup_scratch
    }
    trap restore EXIT
    # apt refuses to read a package from a folder that its sandbox user cannot enter.
    chmod 755 "$scratch" "$scratch/out"
    "${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        -o DPkg::Lock::Timeout=600 --no-install-recommends "$deb" > "$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log"; fail "apt-get install of the package failed"; }
    root=/usr
    etc=/etc
else
    echo "== no root: apt-get simulates, dpkg unpacks into a scratch root"
    apt-get install -s --no-install-recommends "$deb" > "$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log"; fail "apt-get cannot resolve the package's Depends"; }
    dpkg-deb -x "$deb" "$scratch/root"
    root="$scratch/root/usr"
    etc="$scratch/root/etc"
fi

echo "== installed programs"
# Without a display and with no usable platform: --version must not need either.
for program in quorvel quorvel-cli quorvel-devserver; do
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none "$root/bin/$program" --version)" ||
        fail "$root/bin/$program --version failed"
    [ "$out" = "$program $version" ] || fail "$program --version says \"$out\""
done
check_desktop_files "$root" "$etc"
dpkg-deb -I "$deb" conffiles | grep -qx /etc/xdg/quorvel/quorvel.conf ||
    fail "the settings file is not a conffile"
echo "package: ok ($(basename "$deb"))"
