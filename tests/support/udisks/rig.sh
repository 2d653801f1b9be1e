#!/bin/sh
# The UDisks2 rig: the real udisksd, with a systemd-udevd and a system bus of
# its own, in an isolated root, for the tests of the UDisks2 client.
#
#   rig.sh prepare ROOTDIR             installs udisks2 and udev once, into
#                                      ROOTDIR/upper: an overlay layer over /
#   rig.sh run ROOTDIR -- COMMAND...   runs COMMAND as root, chrooted into the
#                                      rig's root (so the paths udisksd reports
#                                      are COMMAND's), with VELMORA_UDISKS_RIG=1;
#                                      exits with COMMAND's code
#
# Nothing is installed on the machine itself: a UDisks2 client without its
# daemon breaks other work. A run lives in mount, PID and network namespaces
# of its own: its mounts and daemons end with it even when it is killed, what
# its udev announces reaches only the rig, and its writes go to a copy of the
# installed layer in a tmpfs that ends with it too. Its /dev is a tmpfs of its
# own, or udev would write links into the machine's. Kernel events are the
# machine's: the coldplug trigger announces every block device again, to
# every listener of kernel events. Loop devices are shared by the whole
# machine, so a run detaches only those whose backing file lies in its own
# /tmp, where its tests make their card images.
#
# Needs root, and Debian's package mirror once; exits with 77 (skipped) when
# not run as root, except in CI.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
self="$here/rig.sh"

usage() {
  echo "usage: rig.sh prepare ROOTDIR | rig.sh run ROOTDIR -- COMMAND..." >&2
  exit 2
}

need_root() {
  [ "$(id -u)" -eq 0 ] && return
  echo "rig: the UDisks2 rig needs root" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
}

# What programs inside the root at $1 need: /proc, /sys, a /dev of its own
# (block device nodes come from the rig's udev rule), /run and /tmp.
mount_system() {
  mount -t proc proc "$1/proc"
  mount --rbind /sys "$1/sys"
  mount -t tmpfs -o mode=0755,nosuid velmora-rig-dev "$1/dev"
  cp -a /dev/null /dev/zero /dev/full /dev/random /dev/urandom /dev/tty /dev/loop-control "$1/dev/"
  ln -s /proc/self/fd "$1/dev/fd"
  ln -s /proc/self/fd/0 "$1/dev/stdin"
  ln -s /proc/self/fd/1 "$1/dev/stdout"
  ln -s /proc/self/fd/2 "$1/dev/stderr"
  mkdir "$1/dev/pts" "$1/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts"
  ln -s pts/ptmx "$1/dev/ptmx"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$1/dev/shm"
  mount -t tmpfs -o mode=0755,nosuid,nodev velmora-rig-run "$1/run"
  mount -t tmpfs -o mode=1777,nosuid,nodev velmora-rig-tmp "$1/tmp"
}

# ROOTDIR/upper: everything apt-get changes when it installs udisks2 and udev
# over the machine's own root. Runs in a mount namespace of its own.
install_into() {
  rootdir=$1
  merged="$rootdir/mnt"
  mkdir -p "$merged"
  mount -t overlay velmora-rig -o "lowerdir=/,upperdir=$rootdir/upper,workdir=$rootdir/work" "$merged"
  mount_system "$merged"
  # No service may start while the packages are installed.
  printf '#!/bin/sh\nexit 101\n' >"$merged/usr/sbin/policy-rc.d"
  chmod 0755 "$merged/usr/sbin/policy-rc.d"
  install="apt-get install -y -qq --no-install-recommends udisks2 udev"
  # shellcheck disable=SC2086
  if ! chroot "$merged" /usr/bin/env DEBIAN_FRONTEND=noninteractive $install; then
    # The machine's package lists may be missing or out of date.
    chroot "$merged" apt-get update -qq
    # shellcheck disable=SC2086
    chroot "$merged" /usr/bin/env DEBIAN_FRONTEND=noninteractive $install
  fi
  chroot "$merged" apt-get clean
  rm -f "$merged/usr/sbin/policy-rc.d"
  umount -R "$merged"
  rmdir "$merged"
}

prepare() {
  rootdir=$(realpath -m "$1")
  need_root
  if [ -f "$rootdir/ready" ]; then
    echo "rig: $rootdir is ready"
    return
  fi
  rm -rf "${rootdir:?}/upper" "${rootdir:?}/work" "${rootdir:?}/mnt"
  mkdir -p "$rootdir/upper" "$rootdir/work"
  unshare --mount --propagation private "$self" install-into "$rootdir"
  touch "$rootdir/ready"
}

# Runs the command until it succeeds, 10 s at most; names what did not come
# up and ends the run when it does not.
wait_for() {
  what=$1
  shift
  tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
      echo "rig: $what did not come up" >&2
      exit 1
    fi
    sleep 0.05
  done
}

udisks_on_bus() {
  chroot "$root" dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.UDisks2 | grep -q 'boolean true'
}

# Loop devices whose backing file lies in the rig's /tmp: the cards its tests
# attached and left behind.
detach_rig_loops() {
  back=$(mountpoint -d "$root/tmp") || return 0
  losetup --list --noheadings --output NAME,BACK-MAJ:MIN | while read -r device number; do
    [ "$number" = "$back" ] || continue
    findmnt --raw --noheadings --output TARGET --source "$device" | while read -r target; do
      umount -l "$target"
    done
    losetup -d "$device"
  done
}

teardown() {
  status=$?
  set +e
  # Stopped in the reverse order of their start.
  for pid in $pids; do
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [ "$status" -ne 0 ]; then
    for name in udevd dbus udisksd; do
      [ -s "$scratch/$name.log" ] || continue
      echo "rig: $name said:" >&2
      tail -n 40 "$scratch/$name.log" >&2
    done
  fi
  detach_rig_loops
  umount -R "$scratch" || umount -R -l "$scratch"
  rmdir "$scratch"
  exit "$status"
}

# One run, as PID 1 of a PID namespace inside a mount namespace of its own.
inside() {
  rootdir=$1
  cwd=$2
  shift 2
  scratch=$(mktemp -d "$rootdir/run.XXXXXX")
  mount -t tmpfs -o mode=0700 velmora-rig-layer "$scratch"
  mkdir "$scratch/work" "$scratch/root"
  root="$scratch/root"
  pids=""
  trap teardown EXIT
  # The installed layer is copied: overlayfs refuses a layer inside another
  # (it lies below /), and the run's writes must not reach it.
  cp -a "$rootdir/upper" "$scratch/upper"
  mount -t overlay velmora-rig -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$root"
  mount_system "$root"
  # The command's own folders, and those of the files it is given (the
  # programs under test), are the machine's, whatever file system they are
  # on: a build in /tmp would otherwise be hidden by the rig's own /tmp.
  folders="$cwd"
  for argument in "$@"; do
    case $argument in /?*) [ -e "$argument" ] && folders="$folders
$(dirname "$argument")" ;; esac
  done
  printf '%s\n' "$folders" | sort -u | while IFS= read -r folder; do
    case $folder in /?*) ;; *) continue ;; esac
    mkdir -p "$root$folder"
    mount --rbind "$folder" "$root$folder"
  done
  cp "$here/00-velmora-rig-nodes.rules" "$here/90-velmora-rig-card.rules" "$root/etc/udev/rules.d/"
  mkdir -p "$root/run/dbus" "$root/run/velmora-rig"
  cp "$here/system-bus.conf" "$root/run/velmora-rig/"

  # udev's programs refuse to act in a chroot unless told that it is meant.
  export SYSTEMD_IGNORE_CHROOT=1
  chroot "$root" /lib/systemd/systemd-udevd >"$scratch/udevd.log" 2>&1 &
  pids=$!
  wait_for systemd-udevd chroot "$root" udevadm control --ping
  chroot "$root" udevadm trigger --action=add --subsystem-match=block
  chroot "$root" udevadm settle --timeout=60
  chroot "$root" dbus-daemon --nofork --nopidfile --config-file=/run/velmora-rig/system-bus.conf \
    >"$scratch/dbus.log" 2>&1 &
  pids="$! $pids"
  wait_for "the system bus" test -S "$root/run/dbus/system_bus_socket"
  chroot "$root" /usr/libexec/udisks2/udisksd >"$scratch/udisksd.log" 2>&1 &
  pids="$! $pids"
  wait_for udisksd udisks_on_bus

  set +e
  # shellcheck disable=SC2016
  chroot "$root" /usr/bin/env -u DBUS_SYSTEM_BUS_ADDRESS -u SYSTEMD_IGNORE_CHROOT VELMORA_UDISKS_RIG=1 TMPDIR=/tmp \
    /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$cwd" "$@"
  exit $?
}

run() {
  rootdir=$(realpath -m "$1")
  shift
  [ "${1:-}" = "--" ] && shift
  [ $# -gt 0 ] || usage
  need_root
  if [ ! -f "$rootdir/ready" ]; then
    echo "rig: $rootdir is not prepared: rig.sh prepare $rootdir" >&2
    exit 1
  fi
  # The PID namespace ends every daemon of the run with it, even when the
  # run itself is killed. The kernel's events reach every network namespace;
  # what the rig's udev announces stays in the rig's.
  exec unshare --mount --propagation private --pid --kill-child --net "$self" inside "$rootdir" "$PWD" "$@"
}

[ $# -ge 2 ] || usage
command=$1
shift
case $command in
  prepare) prepare "$1" ;;
  run) run "$@" ;;
  install-into) install_into "$1" ;;
  inside) inside "$@" ;;
  *) usage ;;
esac
