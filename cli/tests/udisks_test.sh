#!/bin/sh
# velmora-cli with the real udisksd, run inside the UDisks2 rig
# (tests/support/udisks/rig.sh): a card that is in its reader but not
# mounted (an ext4 image on a loop device of its own, which the rig's udev
# rule makes a removable SD card) is mounted through UDisks2 where a
# desktop would mount it, programmed, read back and unmounted through
# UDisks2 again. The program never mounts it by itself here: the folder it
# would use, /run/velmora, is taken by a file. The readers are a fixture
# sysfs naming the loop devices as USB readers; the mount table is the
# live one.
#   udisks_test.sh PATH_TO_VELMORA_CLI
cli=$1
if [ "${VELMORA_UDISKS_RIG:-}" != 1 ]; then
  echo "udisks_test.sh runs inside the UDisks2 rig" >&2
  exit 2
fi
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"
VELMORA_SYSFS=$work/sys
export VELMORA_SYSFS
loops=""
finish() {
  for mounted in $(grep -o " $work/[^ ]* " /proc/self/mountinfo); do umount -l "$mounted" 2>/dev/null; done
  for loop in $loops; do
    grep -q " $loop " /proc/self/mountinfo && umount -l "$loop"
    losetup "$loop" 2>/dev/null | grep -q "$work/" && losetup -d "$loop"
  done
  [ -f /run/velmora ] && rm -f /run/velmora
}
mkdir -p sys/class/block
[ -e /run/velmora ] || : > /run/velmora

# card LABEL: a new card in a reader of its own; prints the reader's name.
card() {
  truncate -s 16M "velmora-card-$1.img"
  mkfs.ext4 -q -L "$1" "velmora-card-$1.img" || return 1
  loop=$(losetup --find --show "$work/velmora-card-$1.img") || return 1
  loops="$loops $loop"
  # udev names the card by its label once it has seen the image behind
  # the loop device, which may come after the device itself.
  for _ in $(seq 50); do
    udevadm settle
    [ -e "/dev/disk/by-label/$1" ] && break
    sleep 0.1
  done
  name=${loop#/dev/}
  folder=$work/sys/devices/usb1/1-1/block/$name
  mkdir -p "$folder"
  echo 1 > "$folder/removable"
  cat "/sys/class/block/$name/dev" > "$folder/dev"
  cat "/sys/class/block/$name/size" > "$folder/size"
  ln -s "../../devices/usb1/1-1/block/$name" "sys/class/block/$name"
  echo "$name"
}

# holds NAME LABEL CHECK: the card in the reader holds the update.
holds() {
  mkdir -p "checked-$2"
  mount -o ro "/dev/$1" "checked-$2" || { fail "$3: the card cannot be mounted to be checked"; return; }
  "$cli" check --card "checked-$2" u.vlm > /dev/null 2>&1 || fail "$3: the card does not hold the update"
  umount "checked-$2"
}

tab=$(printf '\t')
head -c 300000 /dev/urandom > nav.bin
"$cli" pack -o u.vlm --device D --database N --major 1 --minor 1 1=nav.bin > /dev/null || exit 1
first=$(card FIRST) || { fail "card: no loop device"; exit "$failures"; }

expect drives 0 "${tab}FIRST (/dev/$first)${tab}/dev/$first" '' "$cli" drives
like program 0 'Update Complete' "$cli" program --reader FIRST u.vlm
grep -q "^/dev/$first " /proc/mounts && fail "program: the card is still mounted"
[ -e /media/root/FIRST ] && fail "program: the folder UDisks2 mounted it on is left"
holds "$first" FIRST program

# Cards inserted while the program waits, each mounted through UDisks2.
"$cli" program --wait --count 2 --json u.vlm > wait.out 2> wait.err &
waiting=$!
sleep 1
second=$(card SECOND)
third=$(card THIRD)
for _ in $(seq 300); do kill -0 "$waiting" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$waiting" 2>/dev/null; then
  kill "$waiting"; fail "wait: still waiting after two cards"
fi
wait "$waiting"
status=$?
[ "$status" -eq 0 ] || fail "wait: exit $status; $(cat wait.err) $(cat wait.out)"
[ "$(grep -c '"type":"result","card":"/dev/loop[0-9]*","outcome":"ok","exit":0' wait.out)" -eq 2 ] ||
  fail "wait: results $(cat wait.out)"
holds "$second" SECOND wait
holds "$third" THIRD wait
echo "ok   wait"
exit "$failures"
