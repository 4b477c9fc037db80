#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a user find there.
# Usage: check-install.sh CMAKE BUILD_FOLDER SOURCE_FOLDER VERSION
set -euo pipefail
cmake=$1 build=$2 source=$3 version=$4
id=org.glimmerock.korvent

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
expect_file() {
    [ -f "$prefix/$1" ] || fail "missing $1"
}

programs=(korvent korvent-serve)
for program in "${programs[@]}"; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
done

desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
expect_file "$desktop"
expect_file "$metainfo"
for size in 16 22 24 32 48 64 128; do
    icon=share/icons/hicolor/${size}x${size}/apps/$id.png
    expect_file "$icon"
    [ -f "$prefix/$icon" ] && ! file "$prefix/$icon" | grep -q "PNG image data, $size x $size," &&
        fail "$icon is not a $size x $size PNG"
done
expect_file share/icons/hicolor/scalable/apps/$id.svg
for package in korvent korvent-serve; do
    expect_file share/doc/$package/copyright
    expect_file share/doc/$package/changelog.Debian.gz
done
expect_file share/doc/korvent/README.md
expect_file share/doc/korvent/fonts/OFL.txt
expect_file share/doc/korvent-serve/headless.md
# The service's files; a package puts the units and the configuration at the system's places.
expect_file lib/systemd/system/korvent-serve.service
expect_file lib/systemd/system/korvent-serve@.service
expect_file lib/sysusers.d/korvent.conf
expect_file etc/korvent/korvent-serve.conf
for page in man1/korvent.1 man8/korvent-serve.8 man5/korvent-serve.conf.5; do
    expect_file "share/man/$page.gz"
    [ -f "$prefix/share/man/$page.gz" ] && ! zcat "$prefix/share/man/$page.gz" | grep -q '^\.TH ' &&
        fail "share/man/$page.gz is not a manual page"
done

# What the desktop entry names must be what was installed.
if [ -f "$prefix/$desktop" ]; then
    desktop-file-validate "$prefix/$desktop" || fail "$desktop does not validate"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$prefix/$desktop")
    [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
    icon_name=$(sed -n 's/^Icon=//p' "$prefix/$desktop")
    [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon_name.png" ] ||
        fail "Icon=$icon_name is not an installed icon"
fi
if [ -f "$prefix/$metainfo" ]; then
    appstreamcli validate --no-net "$prefix/$metainfo" >/dev/null ||
        fail "$metainfo does not validate: $(appstreamcli validate --no-net "$prefix/$metainfo")"
    grep -q "<release version=\"$version\"" "$prefix/$metainfo" ||
        fail "$metainfo does not name release $version"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/$metainfo" ||
        fail "$metainfo does not launch $id.desktop"
    grep -q "<binary>korvent</binary>" "$prefix/$metainfo" ||
        fail "$metainfo does not name the program korvent"
    grep -q "<project_license>GPL-3.0-or-later</project_license>" "$prefix/$metainfo" ||
        fail "$metainfo does not state the licence"
    grep -q "D64, D71 and D81 disk images" "$prefix/$metainfo" ||
        fail "$metainfo does not name the disk images served"
fi

# The installed programs run from the prefix and report the project's version.
for program in "${programs[@]}"; do
    [ -x "$prefix/bin/$program" ] || continue
    reported=$("$prefix/bin/$program" --version 2>/dev/null) || fail "$program --version failed"
    [ "${reported##* }" = "$version" ] ||
        fail "$program --version says '$reported', expected version $version"
done

[ "$failures" -eq 0 ] && echo "installed tree in order"
exit $((failures > 0))
