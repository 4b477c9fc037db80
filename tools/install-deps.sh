#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing KORVENT needs, when missing.
# Usage: tools/install-deps.sh run|test|package
set -euo pipefail

# scdoc turns the manual pages into roff: every build makes them. KArchive reads the archives
# served as folders (the packages take its library from shlibs).
packages=(cmake ninja-build g++ qtbase5-dev libqt5serialport5-dev libkf5archive-dev scdoc)
# Building the Debian package; the tests build and check it too.
package_tools=(dpkg-dev file desktop-file-utils appstream pkg-config)
case "${1:-run}" in
test) packages+=(cc1541 cbmconvert zip p7zip-full xz-utils xvfb xauth socat clang libclang-rt-14-dev clang-format lintian systemd systemd-container "${package_tools[@]}") ;;
package) packages+=("${package_tools[@]}") ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "Please install these packages (Debian names): ${missing[*]}" >&2
    exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Run as root, or install: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo=sudo
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
