#!/usr/bin/env bash
# Boots systemd in a throw-away container (systemd-nspawn; this system's /usr with the unpacked
# packages over it) and runs the shipped korvent-serve.service there as an admin would: the
# user made by sysusers, the hardened unit started against a pseudo-terminal board, ready with
# its status, a board handshake, journal priorities, a reload, a clean stop, and a refused
# configuration that is not restarted. Prints "skipped" and succeeds where no container can
# be booted (not root, no systemd-nspawn, or a machine that does not allow it).
# Usage: tests/packaging/boot-service.sh SERVE_DEB WINDOW_DEB
set -euo pipefail
if [ "$(id -u)" -ne 0 ] || ! command -v systemd-nspawn >/dev/null; then
    echo "boot check skipped: needs root and systemd-nspawn"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root packages=$work/packages results=$work/results
mkdir -p "$root"/{etc,var/lib,var/log,run,tmp,dev,proc,sys,usr,root} "$packages" "$results"
for link in bin lib lib64 sbin; do
    [ -L "/$link" ] && ln -s "usr/$link" "$root/$link"
done
cp -a /etc/. "$root/etc/"
rm -f "$root/etc/os-release" "$root/etc/machine-id"
cp /usr/lib/os-release "$root/etc/os-release"
: >"$root/etc/machine-id"
for deb in "$@"; do
    dpkg -x "$deb" "$packages"
done
# The packages' /lib is the merged /usr/lib inside.
mkdir -p "$packages/usr/lib/systemd"
cp -r "$packages/lib/systemd/system" "$packages/usr/lib/systemd/"
rm -rf "$packages/lib"
cp -r "$packages/etc/korvent" "$root/etc/"

cat >"$root/check.sh" <<'SCRIPT'
#!/bin/sh
exec >/results/log 2>&1
say() { echo "$*" >>/results/findings; }
state() { systemctl show -p "$1" --value korvent-serve; }
systemd-sysusers
id -nG korvent | tr ' ' '\n' | grep -qx dialout && say "user korvent in dialout"
socat pty,raw,echo=0,link=/run/board-host pty,raw,echo=0,link=/run/board-end &
for i in 1 2 3 4 5 6 7 8 9 10; do [ -e /run/board-end ] && break; sleep 0.5; done
host=$(readlink -f /run/board-host)
chgrp dialout "$host" && chmod 660 "$host"
sed -i "s|^;portName=.*|portName=$host|" /etc/korvent/korvent-serve.conf
# The board is a pseudo-terminal here, not a ttyUSB device.
mkdir -p /etc/systemd/system/korvent-serve.service.d
printf '[Service]\nDeviceAllow=char-pts rw\n' >/etc/systemd/system/korvent-serve.service.d/pts.conf
systemctl daemon-reload
systemctl start korvent-serve && say "started"
[ "$(state SubState)" = running ] && say "running"
state StatusText | grep -q "^Serving /var/lib/korvent on $host" && say "status serving"
exec 3<>/run/board-end
printf 'connect_arduino:2\r' >&3
for i in 1 2 3 4 5 6 7 8 9 10; do
    journalctl -u korvent-serve -o cat | grep -q 'Now connected' && break
    sleep 0.5
done
journalctl -u korvent-serve -o cat -p 6..6 | grep -q 'Application Started' && say "info at priority 6"
journalctl -u korvent-serve -o cat -p 6..6 | grep -q 'Now connected' && say "connected"
journalctl -u korvent-serve -o cat | grep -qE '^[0-9]{4}-' || say "no second time stamp"
systemctl reload korvent-serve && [ "$(state ActiveState)" = active ] && say "reloaded"
systemctl stop korvent-serve
[ "$(state Result)" = success ] && say "stopped cleanly"
echo 'deviceNumber=99' >>/etc/korvent/korvent-serve.conf
systemctl start korvent-serve
sleep 7
[ "$(state ExecMainStatus)" = 2 ] && [ "$(state NRestarts)" = 0 ] && say "refused, not restarted"
journalctl -u korvent-serve -o cat -p 3..3 | grep -q 'deviceNumber=99' && say "refusal at priority 3"
journalctl -u korvent-serve --no-pager -o short-monotonic
systemctl poweroff
SCRIPT
chmod +x "$root/check.sh"
cat >"$root/etc/systemd/system/korvent-check.service" <<'UNIT'
[Unit]
Description=korvent-serve package check
After=multi-user.target
[Service]
Type=oneshot
ExecStart=/check.sh
[Install]
WantedBy=multi-user.target
UNIT
mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
ln -s /etc/systemd/system/korvent-check.service "$root/etc/systemd/system/multi-user.target.wants/"

if ! timeout 120 systemd-nspawn -q --register=no --keep-unit -D "$root" \
    --overlay-ro=/usr:"$packages/usr":/usr --bind="$results":/results --boot \
    >"$work/console" 2>&1 || [ ! -f "$results/log" ]; then
    if [ ! -f "$results/log" ]; then
        echo "boot check skipped: the container did not boot: $(tail -n 3 "$work/console")"
        exit 0
    fi
fi
expected="user korvent in dialout
started
running
status serving
info at priority 6
connected
no second time stamp
reloaded
stopped cleanly
refused, not restarted
refusal at priority 3"
found=$(cat "$results/findings" 2>/dev/null || true)
if [ "$found" != "$expected" ]; then
    echo "FAIL: the booted service check found:" >&2
    diff <(echo "$expected") <(echo "$found") >&2 || true
    cat "$results/log" >&2
    exit 1
fi
echo "booted korvent-serve.service: $(echo "$found" | tr '\n' ';')"
