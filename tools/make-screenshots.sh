#!/bin/sh
# Takes the README screenshots of the built program on a virtual display: the window filling a
# 1024 x 600, a 1366 x 768 and a 1920 x 1080 display, and the 1366 x 768 one in a dark palette
# (qt5ct's "darker" colour scheme, as a user of a dark desktop theme would have it). A board on
# a pseudo-terminal connects and mounts a cc1541-made disk first.
# Needs xvfb, socat, imagemagick, cc1541 and, for the dark picture, qt5ct.
# Usage: tools/make-screenshots.sh [build-dir]   (writes docs/screenshot-*.png)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVENT_BUILD:-${1:-$here/build}}

# One picture: screen size, output name, and "dark" for the dark palette.
if [ -n "${KORVENT_SHOT:-}" ]; then
    size=$1 out=$2 palette=$3
    work=$(mktemp -d)
    board='' program=''
    trap 'kill $program $board 2>/dev/null || true; rm -rf "$work"' EXIT
    mkdir -p "$work/images/Demos" "$work/config/Glimmerock_Software"
    cd "$work"
    set --
    for name in "giana sisters" "boulder dash" "impossible mission" "elite" "paradroid" \
        "wizball" "uridium" "bubble bobble"; do
        head -c $(( ${#name} * 997 )) /dev/urandom >"$name.prg"
        set -- "$@" -f "$name" -w "$name.prg"
    done
    cc1541 -q -n "collection 1" -i "86 2a" "$@" images/collection.d64
    mv images/collection.d64 images/COLLECTION.D64
    for extra in "Demos 1988.d64" "Music Disk.d64" "Tools.d64" \
        "The Great Giana Sisters (1987)(Rainbow Arts)(Side 1).d64" \
        "The Great Giana Sisters (1987)(Rainbow Arts)(Side 2).d64"; do
        cc1541 -q -n "extra" -i "01 2a" -f "readme" -w "elite.prg" "images/$extra"
    done
    cc1541 -q -n "demos" -i "02 2a" -f "readme" -w "elite.prg" "images/Demos/Megademo.d64"
    head -c 30000 /dev/urandom >images/INTRO.PRG

    socat pty,raw,echo=0,link="$work/host" pty,raw,echo=0,link="$work/board" &
    board=$!
    while [ ! -e "$work/board" ]; do sleep 0.1; done
    cat >config/Glimmerock_Software/KORVENT.conf <<CONF
[General]
imageDirectory=$work/images
portName=$(readlink "$work/host")
showDirectories=true
lastProgramVersion=0.5.0
CONF
    theme=''
    if [ "$palette" = dark ]; then
        mkdir -p config/qt5ct
        cat >config/qt5ct/qt5ct.conf <<CONF
[Appearance]
color_scheme_path=/usr/share/qt5ct/colors/darker.conf
custom_palette=true
style=Fusion
CONF
        theme=qt5ct
    fi
    XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data QT_QPA_PLATFORMTHEME=$theme \
        "$build/korvent" -geometry "$size+0+0" >/dev/null 2>&1 &
    program=$!
    tries=0
    # The title is KORVENT; wait until the window is mapped.
    until xwininfo -root -tree 2>/dev/null | grep -q '"KORVENT"'; do
        [ $tries -lt 100 ] || { echo "the window did not appear" >&2; exit 1; }
        tries=$((tries + 1))
        sleep 0.2
    done
    sleep 1
    # The board connects and mounts the image, as a LOAD"COLLECTION.D64",8 would.
    /usr/bin/python3 - "$work/board" <<'PY'
import sys, time
with open(sys.argv[1], "r+b", buffering=0) as board:
    board.write(b"connect_arduino:2\r")
    time.sleep(0.5)
    name = b"COLLECTION.D64"
    board.write(b"O" + bytes([len(name) + 3, 0]) + name)
    time.sleep(0.5)
PY
    sleep 1
    timeout 20 import -window root "$out"
    exit 0
fi

shot() {
    KORVENT_SHOT=1 KORVENT_BUILD=$build xvfb-run -a -s "-screen 0 ${1}x24" "$0" "$1" "$here/docs/$2" "$3"
}
shot 1024x600 screenshot-1024x600.png light
shot 1366x768 screenshot-1366x768.png light
shot 1920x1080 screenshot-1920x1080.png light
shot 1366x768 screenshot-dark.png dark
