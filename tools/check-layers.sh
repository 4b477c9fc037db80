#!/bin/sh
# Fails when a folder of the drive's core includes a header of a folder above it: the DOS
# commands know only their drive interface, the engine never sees the link or the session,
# and the link never sees the session or the window.
cd "$(dirname "$0")/.." || exit 1
status=0
check() {
    folder=$1
    shift
    for above in "$@"; do
        found=$(grep -n "#include \"$above/" "$folder"/*.h "$folder"/*.cpp 2>/dev/null)
        if [ -n "$found" ]; then
            echo "$folder/ includes $above/:"
            echo "$found"
            status=1
        fi
    done
}
check dos engine link session ui app
check engine link session ui app
check link session ui app
[ $status -eq 0 ] && echo "dos, engine and link include nothing above them"
exit $status
