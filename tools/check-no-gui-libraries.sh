#!/bin/sh
# Fails when the program given links a GUI library (Qt Gui or Widgets, X11, xcb) or when ldd
# cannot list its libraries at all (then Qt Core would be missing from the list).
program="$1"
libraries=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
echo "$libraries" | grep -q 'libQt5Core' || { echo "no Qt Core in the list: $libraries"; exit 1; }
if echo "$libraries" | grep -E 'libQt5Gui|libQt5Widgets|libX11|libxcb|libGL'; then
    echo "$program links GUI libraries"
    exit 1
fi
echo "$program links no GUI library"
