#!/bin/sh
# Takes the README screenshots of the built program on a virtual display: the window at its
# default size with a D64 mounted by a board on a pseudo-terminal, and the window filling the
# display. Needs xvfb, xdotool, socat, imagemagick and cc1541.
# Usage: tools/make-screenshots.sh [build-dir]   (writes docs/screenshot*.png)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
if [ -z "${KORVENT_ON_DISPLAY:-}" ]; then
    KORVENT_ON_DISPLAY=1 exec xvfb-run -a -s '-screen 0 1366x768x24' "$0" "$build"
fi

work=$(mktemp -d)
board=''
program=''
trap 'kill $program $board 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/images" "$work/config/Glimmerock_Software"
cd "$work"
set --
for name in "giana sisters" "boulder dash" "impossible mission" "elite" "paradroid" \
    "wizball" "uridium" "bubble bobble"; do
    head -c $(( ${#name} * 997 )) /dev/urandom >"$name.prg"
    set -- "$@" -f "$name" -w "$name.prg"
done
cc1541 -q -n "collection 1" -i "86 2a" "$@" images/collection.d64
mv images/collection.d64 images/COLLECTION.D64
for extra in "Demos 1988.d64" "Music Disk.d64" "Tools.d64"; do
    cc1541 -q -n "${extra%.d64}" -i "01 2a" -f "readme" -w "elite.prg" "images/$extra"
done
head -c 30000 /dev/urandom >images/INTRO.PRG

socat pty,raw,echo=0,link="$work/host" pty,raw,echo=0,link="$work/board" &
board=$!
while [ ! -e "$work/board" ]; do sleep 0.1; done
cat >config/Glimmerock_Software/KORVENT.conf <<CONF
[General]
imageDirectory=$work/images
portName=$(readlink "$work/host")
lastProgramVersion=0.5.0
CONF

XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data "$build/korvent" >/dev/null 2>&1 &
program=$!
window=''
tries=0
while [ -z "$window" ]; do
    # An empty id would make import wait for a mouse click.
    [ $tries -lt 100 ] || { echo "the window did not appear" >&2; exit 1; }
    tries=$((tries + 1))
    sleep 0.2
    window=$(xdotool search --name 'Arduino To IEC Host' 2>/dev/null | head -n 1)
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
import -window "$window" "$here/docs/screenshot.png"
xdotool windowmove "$window" 0 0 windowsize --sync "$window" 1366 768
sleep 1
import -window "$window" "$here/docs/screenshot-maximised.png"
