#!/bin/sh
# What velmora-cli program says of a card, checked against what the card
# holds: a stop at each moment of a transfer, a card that goes away in each
# phase, a card that fails while it is written, and a card that stays busy.
# The cards are FUSE fault cards that hold an older update, each in turn in
# a reader of a fixture sysfs that the mount table names as its card's (no
# UDisks2 is reached: the program unmounts the card itself). A card that
# goes away is one whose daemon is killed, its mount still listed, as a
# card pulled out looks until the desktop cleans up.
#   card_outcome_test.sh PATH_TO_VELMORA_CLI PATH_TO_VELMORA_FAULTCARD
cli=$1
faultcard=$2
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"
fail() {
  echo "FAIL $1"; failures=$((failures + 1))
}
daemons=""
finish() {
  for mounted in $(grep -o " $work/[^ ]* " /proc/self/mountinfo | sort -r); do umount -l "$mounted" 2>/dev/null; done
  for daemon in $daemons; do kill -9 "$daemon" 2>/dev/null; done
  for daemon in $daemons; do wait "$daemon" 2>/dev/null; done
}
if [ ! -c /dev/fuse ]; then
  skip card-outcome "no FUSE card can be mounted here"
  exit "$failures"
fi

DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
VELMORA_SYSFS=$work/sys VELMORA_MOUNTINFO=$work/mountinfo VELMORA_BY_LABEL=$work/by-label
export DBUS_SYSTEM_BUS_ADDRESS VELMORA_SYSFS VELMORA_MOUNTINFO VELMORA_BY_LABEL
# The reader sdq, empty.
disk=$work/sys/devices/usb1/1-1/block/sdq
mkdir -p "$disk/sdq1" sys/class/block by-label
echo 1 > "$disk/removable"
echo 8:240 > "$disk/dev"
echo 1 > "$disk/sdq1/partition"
ln -s ../../devices/usb1/1-1/block/sdq sys/class/block/sdq
# size SECTORS: what the reader tells of its medium; 0 for none.
size() {
  echo "$1" > "$disk/size"
  echo "$1" > "$disk/sdq1/size"
}
size 0
echo "21 1 8:1 / / rw - ext4 /dev/sda1 rw" > mountinfo
# insert FOLDER: the card mounted there goes into the reader, or, without a
# folder, a card that is not mounted.
insert() {
  echo "21 1 8:1 / / rw - ext4 /dev/sda1 rw" > mountinfo
  if [ -n "${1:-}" ]; then
    mountpoint -d "$1" > "$disk/sdq1/dev"
    echo "30 21 $(mountpoint -d "$1") / $1 rw - vfat /dev/sdq1 rw" >> mountinfo
  else
    echo 8:241 > "$disk/sdq1/dev"
  fi
  size 62519296
}

# An older update and a newer one, three databases each: three files to
# stage, read back and put in place.
for kind in 1 33 79; do
  head -c 1000000 /dev/urandom > "old$kind.bin"
  head -c 1000000 /dev/urandom > "new$kind.bin"
done
"$cli" pack -o old.vlm --device D --database N --major 1 --minor 1 1=old1.bin 33=old33.bin 79=old79.bin >/dev/null &&
  "$cli" pack -o new.vlm --device D --database N --major 1 --minor 2 1=new1.bin 33=new33.bin 79=new79.bin >/dev/null &&
  mkdir seed && "$cli" program --card seed old.vlm >/dev/null 2>&1 || { fail "the updates cannot be made"; exit 1; }

# card NAME OPTION...: a fault card at NAME that holds the older update;
# $daemon is its daemon.
card() {
  name=$1
  shift
  mkdir -p "$work/$name" "$work/$name.backing"
  cp -a seed/. "$work/$name.backing/"
  "$faultcard" --backing "$work/$name.backing" "$@" "$work/$name" 2>"$work/$name.log" &
  daemon=$!
  daemons="$daemons $daemon"
  for _ in $(seq 100); do
    grep -q " $work/$name " /proc/self/mountinfo && return 0
    sleep 0.1
  done
  skip "$name" "the fault card cannot be mounted here: $(cat "$work/$name.log")"
  return 1
}

# within SECONDS COMMAND...: waits until the command succeeds; false when
# it did not within the time.
within() {
  tries=$(($1 * 50))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.02
  done
  return 1
}

# The moments, each a command that succeeds once it has come, run in the
# card's backing folder.
staged() { [ -n "$(find "$1" -name '*.velmora-new' -size +0 2>/dev/null)" ]; }
reading() { grep -q '"step":"reading back"' "$work/out"; }
copying() { grep -q '"step":"copying"' "$work/out"; }
marking() { [ -n "$(find "$1" -name '*.velmora-ready' 2>/dev/null)" ]; }
# Once the three files were ready, one of them is in its place.
placing() {
  ready=$(find "$1" -name '*.velmora-ready' 2>/dev/null | wc -l)
  [ "$ready" -eq 3 ] && peak=3
  [ "${peak:-0}" -eq 3 ] && [ "$ready" -lt 3 ]
}
# works_in PROCESS FOLDER: the process has its working folder there.
works_in() { [ "$(readlink "/proc/$1/cwd")" = "$2" ]; }
# The card is refused its unmount and left to settle.
settling() { grep -q '"step":"erasing"\|"step":"transferring"' "$work/out" && sleep 4; }

# The end object's fields as one line: exit, outcome, the message's first
# paragraph with "|" for its line ends, and the notes.
end_of() {
  tail -n 1 "$1" | python3 -c '
import json, sys
end = json.loads(sys.stdin.read())
first = (end["message"] or "").split("\n\n")[0].replace("\n", "|")
print(end["exit"], end["outcome"], first, end.get("notes"))'
}

# holds NAME UPDATE: the card's files are those of the update, and nothing
# of a transfer is left over.
holds() {
  "$cli" check --card "$work/$1.backing" "$2" >/dev/null 2>&1
}

complete="Update Complete|The update was successful."
stop_line="The stop came after the storage card had taken the update: it holds the new databases."
busy_line="The storage card holds the update, but another program is still using it, so it could not be unmounted.  Eject it before you take it out."
removed="The storage card was removed before the transfer had finished."
again="Insert it again and program it once more."
unchanged="It holds what it held before, unchanged."
beside="It still holds its databases as they were, whole; the new files written beside them are not in place, and the next transfer to it removes them."
unfinished="Its new databases were being put in place; the next transfer to it finishes putting them in place."

# A stop at each moment: before the commit point the card keeps its older
# update and the transfer is stopped; from it on the card takes the new one,
# and the transfer is complete with a word about the stop. A process has its
# working folder on the busy card, which cannot be unmounted.
# name; card options; moment; busy; exit; end (exit outcome message notes); the card holds
while IFS=';' read -r name options moment busy status expected update; do
  card "$name" $options || continue
  backing=$work/$name.backing
  keeper=
  if [ "$busy" = busy ]; then
    (cd "$work/$name" && exec sleep 120) &
    keeper=$!
    within 5 works_in "$keeper" "$work/$name" || fail "$name: the card cannot be kept busy"
  fi
  peak=0
  : > out
  started=$(date +%s)
  insert "$work/$name"
  "$cli" program --json --reader sdq new.vlm > out 2> err &
  run=$!
  if within 60 "$moment" "$backing"; then
    stopped=$(date +%s)
    kill -INT "$run"
  else
    fail "$name: the moment never came: $(tail -n 2 out)"
  fi
  wait "$run"
  got=$?
  ended=$(date +%s)
  [ -n "$keeper" ] && kill "$keeper"
  size 0
  # Before the commit point the stop ends the transfer within three seconds.
  if [ "$got" -eq 130 ] && [ $((ended - stopped)) -gt 3 ]; then
    fail "$name: stopped $((ended - stopped)) s after the stop"
  fi
  summary=$(end_of out)
  if [ "$got" -ne "$status" ] || [ "$summary" != "$expected" ]; then
    fail "$name: exit $got; $summary; expected $expected"
  elif ! holds "$name" "$update"; then
    fail "$name: the card does not hold $update: $("$cli" check --card "$backing" "$update" 2>&1)"
  else
    echo "ok   $name ($((ended - started)) s)"
  fi
done <<TABLE
stop-copying;--rate 4000000;copying;;130;130 stopped  [];old.vlm
stop-writing;--rate 1000000;staged;;130;130 stopped  [];old.vlm
stop-reading-back;--read-rate 1000000;reading;;130;130 stopped  [];old.vlm
stop-marking;--rename-delay 700;marking;;130;130 stopped  [];old.vlm
stop-placing;--rename-delay 700;placing;;0;0 ok $complete|$stop_line ['stop-after-commit'];new.vlm
stop-settling;;settling;busy;0;0 ok $complete|$busy_line  $stop_line ['still-mounted', 'stop-after-commit'];new.vlm
TABLE

exit "$failures"
