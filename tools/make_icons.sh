#!/usr/bin/env bash
# Builds resources/icons/: copies the Tango icons (public domain) and draws the ones Tango lacks,
# and the program's icon in the hicolor theme's sizes for installing (packaging/icons/).
# Needs tango-icon-theme and imagemagick. The output is committed; run this only to rebuild it.
# Usage: tools/make_icons.sh [OUTPUT_FOLDER [THEME_ICON_FOLDER]]
set -euo pipefail

tango=/usr/share/icons/Tango/32x32
out=${1:-"$(dirname "$0")/../resources/icons"}
theme_out=${2:-"$(dirname "$0")/../packaging/icons"}
mkdir -p "$out" "$theme_out"

# Tango name -> our name; many Tango files are symlinks, so copy what they point to.
while read -r source target; do
    cp -L "$tango/$source" "$out/$target"
done <<'EOF'
actions/system-log-out.png exit.png
categories/preferences-system.png settings.png
devices/media-floppy.png floppy_mount.png
actions/media-eject.png floppy_unmount.png
actions/view-refresh.png arrow_refresh.png
actions/media-playback-pause.png pause.png
actions/edit-clear.png clear.png
actions/document-save.png save.png
mimetypes/text-html.png html.png
status/folder-open.png browse.png
actions/process-stop.png cancel.png
EOF

# Drawn icons: painted on a 128 x 128 canvas in Tango's palette, then scaled down so the edges
# come out smooth. No time stamps or comments, so a rebuild gives the same bytes.
draw() { # OUTPUT SIZE DRAW-ARGUMENTS...
    local target=$1 size=$2
    shift 2
    convert -size 128x128 xc:none "$@" -resize "${size}x${size}" -strip \
        -define png:exclude-chunks=date,time "$target"
}

# restart: a power symbol, the reset the button sends to the board
draw "$out/restart.png" 32 \
    -fill none -stroke '#a40000' -strokewidth 22 -draw 'arc 18,22 110,114 -50,230' \
    -stroke '#a40000' -draw 'line 64,10 64,62' \
    -stroke '#ef2929' -strokewidth 10 -draw 'arc 18,22 110,114 -50,230' \
    -stroke '#ef2929' -draw 'line 64,14 64,58'

# filter: a funnel
draw "$out/filter.png" 32 \
    -fill '#729fcf' -stroke '#204a87' -strokewidth 7 \
    -draw 'polygon 10,18 118,18 74,66 74,112 54,100 54,66'

# ok: a white tick on a green disc
draw "$out/ok.png" 32 \
    -fill '#73d216' -stroke '#4e9a06' -strokewidth 7 -draw 'circle 64,64 64,8' \
    -fill none -stroke white -strokewidth 16 -draw 'polyline 32,66 54,88 96,42'

# 1541: the beige drive with its disk slot, door lever and the two lamps
drive=$(mktemp --suffix=.png)
trap 'rm -f "$drive"' EXIT
convert -size 128x128 xc:none \
    -fill '#e9dfc4' -stroke '#8f7d55' -strokewidth 5 -draw 'roundrectangle 6,30 122,104 8,8' \
    -fill '#c4b48c' -stroke none -draw 'rectangle 9,88 119,101' \
    -fill '#2e3436' -draw 'rectangle 20,52 108,62' \
    -fill '#555753' -draw 'roundrectangle 56,42 72,74 4,4' \
    -fill '#4e9a06' -draw 'rectangle 84,91 96,97' \
    -fill '#ef2929' -draw 'rectangle 102,91 114,97' \
    -strip "$drive"
# 32 first: a plain QPixmap of an .ico shows its first image
convert "$drive" \( -clone 0 -resize 32x32 \) \( -clone 0 -resize 48x48 \) \
    \( -clone 0 -resize 16x16 \) -delete 0 "$out/1541.ico"
# The same drive as the desktop's program icon, one PNG per usual size up to the drawing's own.
for size in 16 22 24 32 48 64 128; do
    mkdir -p "$theme_out/${size}x${size}"
    convert "$drive" -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time \
        "PNG32:$theme_out/${size}x${size}/org.glimmerock.korvent.png"
done
