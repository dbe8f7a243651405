#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and tests this checkout on the other Debian release: on Debian 12 in a Debian 13
# chroot, on Debian 13 in a Debian 12 one. The chroot is made with debootstrap from this
# machine's own Debian mirror (scripts/debian-mirror.sh reads it from the apt sources), kept
# between runs and brought up to date when it is older than a day. Inside it the project
# installs its own dependencies (scripts/install-deps.sh --test) and runs scripts/test.sh for
# the release, debug (AddressSanitizer and UndefinedBehaviorSanitizer) and tsan presets, each
# built and its whole test suite run, guest tests included: the guests boot that release's own
# kernel (its linux-image-amd64). Left out there, as they would prove nothing new:
# - the windows preset's own tests (its programs under Wine, off the guests): the programs are
#   the same files whichever Debian cross-built them, and this machine's run tests them;
# - the runs that only print figures (label bench, test.sh --no-figures): they check nothing
#   that the other tests do not, and this machine's run prints them (ctest -L bench -V in the
#   chroot prints that release's figures).
# The Windows programs come from this machine: the ones build/windows holds (built first, as
# scripts/test.sh does) run under that release's Wine in the release preset's guest tests, so
# the chroot builds no Qt for MinGW of its own.
#
# usage: test-other-release.sh [RELEASE] [-- COMMAND...]
#   RELEASE   bookworm or trixie; default: the one this machine does not run
#   COMMAND   run in the chroot's copy of the checkout instead of the suite (to look into a failure)
# Needs root. Environment: RGB_CHROOT_CACHE (default /var/cache/rgb-led-control), where the
# chroot and its build directory are kept; RGB_MIRROR, the Debian mirror to use instead of this
# machine's (its security archive is then taken to be debian-security beside it); RGB_JOBS, as
# for scripts/test.sh.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
me=$(basename "$0")

if [[ $(id -u) -ne 0 ]]; then
    cat >&2 <<EOF
$me: making and entering a chroot of the other Debian release needs root (debootstrap,
mount, chroot), and this runs as $(id -un). Run it as root:
    su -c 'bash $src/scripts/$me'     (or: sudo bash $src/scripts/$me)
EOF
    exit 1
fi

# shellcheck source=/dev/null
host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
other=
if [[ $# -gt 0 && $1 != -- ]]; then
    other=$1
    shift
fi
[[ ${1:-} != -- ]] || shift
command=("$@")
if [[ -z $other ]]; then
    case $host in
        bookworm) other=trixie ;;
        trixie) other=bookworm ;;
    esac
fi
case $other in
    bookworm | trixie) ;;
    *)
        echo "$me: this machine runs '${host}', not Debian 12 (bookworm) or 13 (trixie): name" \
            "the release to test on: $me bookworm|trixie" >&2
        exit 1
        ;;
esac
echo "=== $(date -u +%T) ${me}: this machine runs ${host:-an unknown release}; testing on ${other}"
if [[ -n ${RGB_MIRROR:-} ]]; then
    mirror=${RGB_MIRROR%/}
    security_mirror=${mirror%/debian}/debian-security
else
    mirror=$(bash "$src/scripts/debian-mirror.sh") && security_mirror=$(bash "$src/scripts/debian-mirror.sh" --security) ||
        exit 1
fi
cache=${RGB_CHROOT_CACHE:-/var/cache/rgb-led-control}
root=$cache/$other
stamp=$cache/$other.refreshed
build=$cache/$other-build
mkdir -p "$cache"
chmod 755 "$cache"

# One run at a time per release on this machine: a second waits.
exec 9>"$cache/$other.lock"
if ! flock -n 9; then
    echo "$me: another run is using $root; waiting for it"
    flock 9
fi

if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

# Mounts a run killed outright may have left behind, before anything in the chroot is removed.
findmnt -rn -o TARGET | { grep -E "^$root/" || true; } | sort -r | while read -r target; do
    umount -R -l "$target"
done

mounts=()
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" ||
            echo "$me: could not unmount ${mounts[i]}" >&2
    done
    mounts=()
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mount_in() {  # mount_in TARGET MOUNT_ARGS...: mounts, and unmounts on exit
    local target=$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}
chroot_command=(chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive
    ${CI:+CI=$CI} ${RGB_JOBS:+RGB_JOBS=$RGB_JOBS})
in_chroot() {
    "${chroot_command[@]}" "$@"
}

if [[ ! -f $root/.complete ]]; then
    echo "=== $(date -u +%T) ${other}: debootstrap from ${mirror} into ${root}"
    rm -rf --one-file-system "$root.new"
    start=$SECONDS
    debootstrap --variant=minbase "$other" "$root.new" "$mirror" >"$cache/$other-debootstrap.log" 2>&1 ||
        { tail -n 20 "$cache/$other-debootstrap.log" >&2; echo "$me: debootstrap failed" >&2; exit 1; }
    cat >"$root.new/etc/apt/sources.list" <<EOF
deb $mirror $other main
deb $mirror $other-updates main
deb $security_mirror $other-security main
EOF
    # Nothing installed in the chroot starts a service.
    printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
    chmod 755 "$root.new/usr/sbin/policy-rc.d"
    rm -rf --one-file-system "$root" "$build"
    touch "$root.new/.complete"
    mv "$root.new" "$root"
    rm -f "$stamp"
    echo "=== $(date -u +%T) ${other}: made in $((SECONDS - start)) s"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount_in "$root/proc" -t proc proc
mount_in "$root/sys" -t sysfs sysfs
mount_in "$root/dev" --rbind /dev
mount --make-rslave "$root/dev"
mount_in "$root/run" -t tmpfs -o mode=755 run
mount_in "$root/tmp" -t tmpfs -o mode=1777 tmp

if [[ ! -f $stamp ]] || [[ -n $(find "$stamp" -mmin +1440) ]]; then
    echo "=== $(date -u +%T) ${other}: apt-get update and upgrade"
    if ! { in_chroot apt-get update -qq &&
        in_chroot apt-get -y -qq -o Dpkg::Options::=--force-confdef \
            -o Dpkg::Options::=--force-confold full-upgrade; } >"$cache/$other-refresh.log" 2>&1; then
        tail -n 20 "$cache/$other-refresh.log" >&2
        echo "$me: bringing the ${other} chroot up to date failed (log: $cache/$other-refresh.log)" >&2
        exit 1
    fi
    touch "$stamp"
fi

# The checkout's files (committed or not, never its build/) copied in; the build directory
# is the chroot's own, kept between runs.
echo "=== $(date -u +%T) ${other}: copying ${src} in"
rm -rf --one-file-system "$root/src"
mkdir -p "$root/src" "$build"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$src" ls-files -z --cached --others --exclude-standard |
        (cd "$src" && tar --null --no-recursion -T - -cf - 2>/dev/null) | tar -xf - -C "$root/src"
else
    tar -C "$src" --exclude=./build -cf - . | tar -xf - -C "$root/src"
fi
chmod 755 "$root/src"
mount_in "$root/src/build" --bind "$build"
windows_build=$src/build/windows
if [[ ${#command[@]} -eq 0 && ! -x $windows_build/app/rgb-led-control.exe ]]; then
    echo "$me: $windows_build has no Windows panel: build the windows preset first" \
        "(bash scripts/test.sh does, before this)" >&2
    exit 1
fi
if [[ -d $windows_build ]]; then
    mount_in "$root/src/build/windows" --bind "$windows_build"
    mount -o remount,bind,ro "$root/src/build/windows"
fi

if [[ ${#command[@]} -gt 0 ]]; then
    in_chroot bash -c 'cd /src && "$@"' sh "${command[@]}"
    exit
fi
in_chroot bash -euo pipefail -c '
    cd /src
    . /etc/os-release
    echo "=== $(date -u +%T) ${PRETTY_NAME}: installing what is missing (log: build/install-deps.log)"
    RGB_QT_MINGW=no bash scripts/install-deps.sh --test >build/install-deps.log 2>&1 ||
        { tail -n 30 build/install-deps.log; exit 1; }
' || exit 1
# The tests run in a network namespace of their own, with only a loopback: the chroot has its
# own /tmp, so its X servers would otherwise take display numbers that a run on this machine
# already holds, through the abstract socket names both see. The guests need no network.
status=0
unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "${chroot_command[@]}" bash -euo pipefail -c '
    cd /src
    echo "=== $(date -u +%T) '"$other"': scripts/test.sh, every test but the figures, the guests" \
        "booting $(ls /boot/vmlinuz-* | sort -V | tail -n 1), the Windows programs of build/windows"
    status=0
    RGB_QT_MINGW=no bash scripts/test.sh --preset release --preset debug --preset tsan --no-figures ||
        status=$?
    echo "=== $(date -u +%T) '"$other"': done"
    exit "$status"
' || status=$?
exit "$status"
