#!/bin/sh
# velmora-cli program --reader: the card in a reader is looked up when its
# transfer starts. The readers are a fixture sysfs that names real mounts as
# their cards: a tmpfs of its own per card, bound onto the card's mount
# point, so that the program's unmount leaves the files in the tmpfs. No
# UDisks2 is reached (a bus address that leads nowhere): as root, the
# program unmounts cards itself, and mounts a card that is not mounted
# below /run/velmora/ (a real ext4 image on a loop device of its own).
#   reader_test.sh PATH_TO_VELMORA_CLI
cli=$1
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"
if [ "$(id -u)" -ne 0 ]; then
  skip reader "cards are mounted here, which needs root"
  exit "$failures"
fi

DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
VELMORA_SYSFS=$work/sys VELMORA_MOUNTINFO=$work/mountinfo VELMORA_BY_LABEL=$work/by-label
export DBUS_SYSTEM_BUS_ADDRESS VELMORA_SYSFS VELMORA_MOUNTINFO VELMORA_BY_LABEL
mkdir -p sys/class/block by-label media
stores=""
loops=""
finish() {
  for mounted in $(grep -o " $work/[^ ]* " /proc/self/mountinfo | sort -r); do umount -l "$mounted" 2>/dev/null; done
  for loop in $loops; do
    # Only the loop devices this test attached, with its own images.
    losetup "$loop" 2>/dev/null | grep -q "$work/" && losetup -d "$loop"
  done
  [ -d "/media/velmora-test-$$" ] && rmdir "/media/velmora-test-$$"
}

# reader NAME MINOR: an empty USB reader, its disk 8:MINOR.
reader() {
  folder=$work/sys/devices/usb1/1-1/block/$1
  mkdir -p "$folder/${1}1"
  echo 1 > "$folder/removable"
  echo "8:$2" > "$folder/dev"
  echo 0 > "$folder/size"
  echo 1 > "$folder/${1}1/partition"
  echo 0 > "$folder/${1}1/size"
  ln -s "../../devices/usb1/1-1/block/$1" "sys/class/block/$1"
}

# The mount table: the system disk, then one line per card inserted.
table() {
  echo "21 1 8:1 / / rw - ext4 /dev/sda1 rw" > mountinfo
  [ -s cards ] && cat cards >> mountinfo
}
: > cards
table

# insert READER LABEL: a new card, mounted on media/LABEL.
insert() {
  mkdir -p "store-$2" "media/$2"
  mount -t tmpfs -o size=32m tmpfs "store-$2" || return 1
  mount --bind "store-$2" "media/$2" || return 1
  number=$(mountpoint -d "store-$2")
  folder=$work/sys/devices/usb1/1-1/block/$1
  echo "$number" > "$folder/${1}1/dev"
  # Mounted before the reader tells of it, so that a wait never sees the
  # card without its mount (a card it would try to mount itself).
  echo "$((30 + $(wc -l < cards))) 21 $number / $work/media/$2 rw - vfat /dev/${1}1 rw" >> cards
  table
  echo 62521344 > "$folder/size"
  echo 62519296 > "$folder/${1}1/size"
}

# take_out READER LABEL: the card leaves its reader; its folder stays.
take_out() {
  mountpoint -q "media/$2" && umount "media/$2"
  folder=$work/sys/devices/usb1/1-1/block/$1
  echo 0 > "$folder/size"
  echo 0 > "$folder/${1}1/size"
  grep -v " $work/media/$2 " cards > cards.new; mv cards.new cards
  table
}

tab=$(printf '\t')
head -c 500000 /dev/urandom > nav.bin
"$cli" pack -o u.vlm --device D --database N --major 1 --minor 1 1=nav.bin > /dev/null || exit 1
reader sdx 240
reader sdy 224
insert sdx FIRST || { fail "insert: a card cannot be mounted here"; exit "$failures"; }

expect drives 0 "$work/media/FIRST${tab}Removable Disk ($work/media/FIRST)${tab}/dev/sdx
${tab}No Card (/dev/sdy)${tab}/dev/sdy${tab}empty" '' "$cli" drives

# A card in the reader: programmed, read back and unmounted; its files stay
# in its tmpfs.
like program 0 'Update Complete' "$cli" program --reader /dev/sdx u.vlm
mountpoint -q media/FIRST && fail "program: the card is still mounted"
like program-card 0 'holds' "$cli" check --card store-FIRST u.vlm

# The card is still in its reader but no longer mounted, and this process
# cannot mount it (no device node for it): a message, nothing written into
# the folder it left behind.
no_card_message='There is no storage card in /dev/sdx.  Insert a card and run the command again.'
expect program-unmounted 1 '' "The storage card in /dev/sdx could not be opened (No such file or directory).  Take the card out, insert it again and run the command again." \
  "$cli" program --reader sdx u.vlm
# The reader is empty: a message of its own.
take_out sdx FIRST
expect program-empty 1 '' "$no_card_message" "$cli" program --reader sdx u.vlm
[ -z "$(ls -A media/FIRST)" ] || fail "program-empty: the folder the card left behind was written"
expect program-empty-json 1 '{"type":"end","card":"/dev/sdx","outcome":"failed","exit":1,"message":"There is no storage card in /dev/sdx.  Insert a card and run the command again.","notes":[]}' '' \
  "$cli" program --json --reader sdx u.vlm

# The next card in the same reader, mounted elsewhere.
insert sdx SECOND
like program-next 0 'Update Complete' "$cli" program --reader sdx u.vlm
like program-next-card 0 'holds' "$cli" check --card store-SECOND u.vlm

# Names that answer to no reader, and a desktop's mount folder that a card
# left behind, are refused before anything is read.
like reader-unknown 2 "program: no card reader answers to 'sdz' (velmora-cli drives lists them)" \
  "$cli" program --reader sdz u.vlm
like reader-partition 2 "no card reader answers to '/dev/sdx1'" "$cli" program --reader /dev/sdx1 u.vlm
mkdir -p "/media/velmora-test-$$"
ln -s "/media/velmora-test-$$" link-to-media
for folder in "/media/velmora-test-$$" "/media/velmora-test-$$/" "/media/../media/velmora-test-$$" "$work/link-to-media" \
  "$work/link-to-media/../velmora-test-$$" /media; do
  like "card-left-behind $folder" 2 "program: no card is mounted on $folder (a card that was taken out leaves its folder behind); name the card reader with --reader" \
    "$cli" program --card "$folder" u.vlm
done
[ -z "$(ls -A "/media/velmora-test-$$")" ] || fail "card-left-behind: written"
like reader-twice 2 'program: the reader /dev/sdx is named twice' "$cli" program --reader sdx --reader /dev/sdx u.vlm
like wait-count-alone 2 'program: --count goes with --wait' "$cli" program --count 2 --reader sdx u.vlm
like wait-count-zero 2 "program: --count takes a number of cards from 1 up, not '0'" \
  "$cli" program --wait --count 0 u.vlm
like wait-card 2 'program: --wait takes readers (--reader), not --card' "$cli" program --wait --card store-FIRST u.vlm

# --wait: the card in the reader at the start is not taken; each card
# inserted afterwards is, once; --count ends the wait.
take_out sdx SECOND
insert sdx THIRD
"$cli" program --wait --count 2 --json --reader sdx u.vlm > wait.out 2> wait.err &
waiting=$!
sleep 1.5
take_out sdx THIRD
insert sdx FOURTH
for _ in $(seq 150); do grep -q '"type":"result"' wait.out && break; sleep 0.1; done
take_out sdx FOURTH
insert sdx FIFTH
for _ in $(seq 300); do kill -0 "$waiting" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$waiting" 2>/dev/null; then
  kill "$waiting"; fail "wait: still waiting after two cards"
fi
wait "$waiting"
status=$?
[ "$status" -eq 0 ] || fail "wait: exit $status; $(cat wait.err)"
[ "$(grep -c '"type":"result","card":"/dev/sdx","outcome":"ok","exit":0' wait.out)" -eq 2 ] ||
  fail "wait: results $(cat wait.out)"
tail -n 1 wait.out | grep -q '"type":"end","card":null,"outcome":"ok","exit":0' || fail "wait: end $(tail -n 1 wait.out)"
[ -z "$(ls -A store-THIRD)" ] || fail "wait: the card there at the start was taken"
"$cli" check --card store-FOURTH u.vlm > /dev/null 2>&1 || fail "wait: the fourth card"
"$cli" check --card store-FIFTH u.vlm > /dev/null 2>&1 || fail "wait: the fifth card"
echo "ok   wait"

# Ctrl-C while waiting, with no card touched: exit 0.
"$cli" program --wait u.vlm > /dev/null 2> interrupted.err &
waiting=$!
sleep 1
kill -INT "$waiting"
wait "$waiting"
status=$?
[ "$status" -eq 0 ] || fail "wait-interrupted: exit $status; $(cat interrupted.err)"
grep -q 'Waiting for cards; Ctrl-C ends.' interrupted.err || fail "wait-interrupted: $(cat interrupted.err)"
echo "ok   wait-interrupted"

# A volume mounted inside a card is refused before the card changes.
mkdir -p inside/sl_tpc/x
echo old > inside/sl_tpc/chart.chr
if mount -t tmpfs tmpfs inside/sl_tpc/x; then
  expect volume-inside 1 '' 'The storage device holds another volume, mounted on "sl_tpc/x".  Please unmount it, then try again.' \
    "$cli" program --card inside u.vlm
  [ "$(cat inside/sl_tpc/chart.chr)" = old ] && [ ! -e inside/ldr_sys ] || fail "volume-inside: the card changed"
  umount inside/sl_tpc/x
fi

# A real card not mounted: an ext4 image on a loop device of its own,
# named as the card in a USB reader; the live mount table. As root without
# UDisks2, the program mounts it below /run/velmora/ and removes that after.
truncate -s 16M card.img
if ! mkfs.ext4 -q -L LOOPCARD card.img 2>/dev/null || ! loop=$(losetup --find --show card.img 2>/dev/null); then
  skip loop-card "no loop device here"
  exit "$failures"
fi
loops="$loop"
disk=${loop#/dev/}
folder=$work/sys/devices/usb2/2-1/block/$disk
mkdir -p "$folder"
echo 1 > "$folder/removable"
cat "/sys/class/block/$disk/dev" > "$folder/dev"
cat "/sys/class/block/$disk/size" > "$folder/size"
ln -s "../../devices/usb2/2-1/block/$disk" "sys/class/block/$disk"
like loop-card 0 'Update Complete' env -u VELMORA_MOUNTINFO "$cli" program --reader "$disk" u.vlm
grep -q " /run/velmora/$disk-" /proc/self/mountinfo && fail "loop-card: still mounted"
ls /run/velmora 2>/dev/null | grep -q "^$disk-" && fail "loop-card: its folder is left"
mkdir checked
mount -o ro "$loop" checked && {
  "$cli" check --card checked u.vlm > /dev/null 2>&1 || fail "loop-card: the card does not hold the update"
  umount checked
}

# A folder of the card bound over its root, where the desktop mounted it:
# the mount seen there is not the card's root, so the program mounts the
# card for itself and writes to its root, never into the folder.
mkdir -p media/LOOP
mount "$loop" media/LOOP && mkdir -p media/LOOP/sub && rm -rf media/LOOP/ldr_sys && mount --bind media/LOOP/sub media/LOOP
like loop-card-bound 0 'Update Complete' env -u VELMORA_MOUNTINFO "$cli" program --reader "$disk" u.vlm
umount media/LOOP
[ -e media/LOOP/sub/ldr_sys ] && fail "loop-card-bound: the update went into the folder bound over the root"
"$cli" check --card media/LOOP u.vlm > /dev/null 2>&1 || fail "loop-card-bound: the card's root does not hold the update"
umount media/LOOP
exit "$failures"
