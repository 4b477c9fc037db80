#!/usr/bin/env bash
# Builds both Debian packages and checks them as an admin would meet them: what each installs,
# its dependencies, the units (systemd-analyze verify and security), lintian, korvent-serve
# started from the installed configuration file against a fake board on a pseudo-terminal, and
# the unit run by systemd booted in a container (tests/packaging/boot-service.sh).
# With KORVENT_PACKAGE_INSTALL=1 (CI, as root on a throw-away machine) the packages are really
# installed with apt-get, which also makes the service's user; otherwise they are unpacked into
# a scratch root with dpkg -x and the maintainer scripts do not run.
# Usage: tests/packaging/check-packages.sh TEST_BUILD_FOLDER [PACKAGE_BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
tests=$(realpath "$1")
packages=${2:-build-deb}
version=$(sed -n 's/^project(korvent VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}


mapfile -t debs < <(tools/make-deb.sh "$packages" | tail -n 2)
serve_deb=$(realpath "${debs[0]}")
window_deb=$(realpath "${debs[1]}")
for deb in "$serve_deb" "$window_deb"; do
    [[ $(basename "$deb") == *_"$version"-1_*.deb ]] || fail "$(basename "$deb") is not version $version-1"
done
changelog_version=$(sed -n '1s/^korvent (\([^)]*\)).*/\1/p' packaging/debian/changelog)
[ "$changelog_version" = "$version-1" ] ||
    fail "debian/changelog starts with $changelog_version, the packages are $version-1"

# What each package holds: exactly these files.
expect_contents() { # DEB FILE...
    local deb=$1
    shift
    local listed expected
    listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' | sort)
    expected=$(printf '%s\n' "$@" | sort)
    [ "$listed" = "$expected" ] ||
        fail "$(basename "$deb") holds other files:"$'\n'"$(diff <(echo "$expected") <(echo "$listed"))"
}
expect_contents "$serve_deb" /usr/bin/korvent-serve /etc/korvent/korvent-serve.conf \
    /lib/systemd/system/korvent-serve.service /lib/systemd/system/korvent-serve@.service \
    /usr/lib/sysusers.d/korvent.conf /usr/share/man/man8/korvent-serve.8.gz \
    /usr/share/man/man5/korvent-serve.conf.5.gz /usr/share/doc/korvent-serve/copyright \
    /usr/share/doc/korvent-serve/changelog.Debian.gz /usr/share/doc/korvent-serve/headless.md
icons=()
for size in 16 22 24 32 48 64 128; do
    icons+=("/usr/share/icons/hicolor/${size}x${size}/apps/org.glimmerock.korvent.png")
done
expect_contents "$window_deb" /usr/bin/korvent /usr/share/applications/org.glimmerock.korvent.desktop \
    /usr/share/metainfo/org.glimmerock.korvent.metainfo.xml "${icons[@]}" \
    /usr/share/icons/hicolor/scalable/apps/org.glimmerock.korvent.svg \
    /usr/share/man/man1/korvent.1.gz /usr/share/doc/korvent/copyright \
    /usr/share/doc/korvent/changelog.Debian.gz /usr/share/doc/korvent/README.md \
    /usr/share/doc/korvent/fonts/OFL.txt /usr/share/doc/korvent/fonts/README.md \
    /usr/share/doc/korvent/icons/ORIGIN.md
[ "$(dpkg-deb --ctrl-tarfile "$serve_deb" | tar -xO ./conffiles)" = /etc/korvent/korvent-serve.conf ] ||
    fail "korvent-serve's conffiles are not /etc/korvent/korvent-serve.conf"

# A headless machine gets no GUI stack with the service; the window needs the service.
serve_depends=$(dpkg-deb -f "$serve_deb" Depends)
if grep -qE 'libqt5(gui|widgets)|libx11|libgl' <<<"$serve_depends"; then
    fail "korvent-serve depends on GUI libraries: $serve_depends"
fi
grep -q "korvent-serve (= $version-1)" <<<"$(dpkg-deb -f "$window_deb" Depends)" ||
    fail "korvent does not depend on korvent-serve $version-1"
for deb in "$serve_deb" "$window_deb"; do
    dpkg-deb -f "$deb" Description | tr '\n' ' ' | grep -q 'D64, D71 and D81' ||
        fail "$(basename "$deb")'s description does not name D64, D71 and D81"
    dpkg-deb -f "$deb" Maintainer | grep -qE '<[^@>]+@[^>]+>' || fail "$(basename "$deb") has no Maintainer e-mail"
done

# Lintian: no errors; the warnings left are judged in the README's packaging section.
lint=$(lintian "$serve_deb" "$window_deb" 2>&1 || true)
if grep -q '^E: ' <<<"$lint"; then
    fail "lintian reports errors:"$'\n'"$(grep '^E: ' <<<"$lint")"
fi
grep '^W: ' <<<"$lint" || true

root=/
if [ "${KORVENT_PACKAGE_INSTALL:-0}" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$serve_deb" "$window_deb" >/dev/null
    getent passwd korvent >/dev/null || fail "installing made no user korvent"
    id -nG korvent | tr ' ' '\n' | grep -qx dialout || fail "the user korvent is not in dialout"
    units=/lib/systemd/system
else
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg -x "$serve_deb" "$root"
    dpkg -x "$window_deb" "$root"
    # The user the postinst makes, made in the scratch root from this system's accounts.
    for table in passwd group shadow gshadow; do
        cp -p "/etc/$table" "$root/etc/$table"
    done
    systemd-sysusers --root="$root" korvent.conf
    grep -q '^korvent:' "$root/etc/passwd" || fail "the sysusers file makes no user korvent"
    grep -qE '^dialout:([^:]*:){2}(.*,)?korvent(,|$)' "$root/etc/group" ||
        fail "the sysusers file does not put korvent in dialout"
    # The units name the installed program: point a copy of them at the unpacked one.
    units=$root/units
    mkdir "$units"
    sed "s|/usr/bin/korvent-serve|$root/usr/bin/korvent-serve|" \
        "$root/lib/systemd/system/korvent-serve.service" >"$units/korvent-serve.service"
    sed "s|/usr/bin/korvent-serve|$root/usr/bin/korvent-serve|" \
        "$root/lib/systemd/system/korvent-serve@.service" >"$units/korvent-serve@.service"
fi
# An instance of the template is checked as systemd would load it.
instance=$(mktemp -d)
cp "$units/korvent-serve@.service" "$instance/korvent-serve@ttyUSB0.service"
for unit in "$units/korvent-serve.service" "$instance/korvent-serve@ttyUSB0.service"; do
    verified=$(systemd-analyze verify --man=no "$unit" 2>&1) || fail "systemd-analyze verify $(basename "$unit"): $verified"
    [ -z "$verified" ] || fail "systemd-analyze verify $(basename "$unit") says: $verified"
    exposure=$(systemd-analyze security --offline=true --threshold=20 "$unit" 2>&1 | tail -n 1) ||
        fail "$(basename "$unit") is exposed above 2.0: $exposure"
    echo "$exposure"
done
rm -rf "$instance"

# korvent-serve runs from the package's own configuration file, and the installed program
# passes the service tests.
[ "$("$root/usr/bin/korvent-serve" --version)" = "korvent-serve $version" ] ||
    fail "the installed korvent-serve does not say 'korvent-serve $version'"
KORVENT_PROGRAM="$root/usr/bin/korvent-serve" KORVENT_SERVE_CONF="$root/etc/korvent/korvent-serve.conf" \
    "$tests/tests/tst_serveservice" >/dev/null || fail "the installed korvent-serve fails tst_serveservice"

# The unit as systemd runs it, where a container can be booted.
tests/packaging/boot-service.sh "$serve_deb" "$window_deb" || fail "the booted service check failed"

[ "$failures" -eq 0 ] && echo "packages $(basename "$serve_deb") and $(basename "$window_deb") in order"
exit $((failures > 0))
