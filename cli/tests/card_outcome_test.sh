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
# Once the three files were listed ready, one of them is in its place.
placing() {
  [ -f "$1/.velmora-ready" ] && [ "$(find "$1" -name '*.velmora-new' 2>/dev/null | wc -l)" -lt 3 ]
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
# of a transfer is left over. A card that went away is mounted again first,
# on what it held.
holds() {
  # A card pulled out leaves its mount behind until someone cleans up.
  ls "$work/$1" >/dev/null 2>&1 || umount -l "$work/$1" 2>/dev/null
  if ! grep -q " $work/$1 " /proc/self/mountinfo; then
    "$faultcard" --backing "$work/$1.backing" "$work/$1" 2>>"$work/$1.log" &
    daemons="$daemons $!"
    within 5 grep -q " $work/$1 " /proc/self/mountinfo || return 1
  fi
  "$cli" check --card "$work/$1" "$2" >/dev/null 2>&1
}

# Its files are whole as the update has them; what is left over of a
# transfer aside, which the next transfer finishes or removes: that one
# ends in the update.
holds_but_leftovers() {
  holds "$1" "$2"
  problems=$("$cli" check --card "$work/$1" "$2" 2>/dev/null | grep -v ': left over from a transfer that did not finish$')
  [ -z "$problems" ] && "$cli" program --card "$work/$1" new.vlm >/dev/null 2>&1 && holds "$1" new.vlm
}

# The card's files that are ready, put in place as the next transfer puts
# them, make the update; and the next transfer ends in it.
finished_by_next() {
  holds "$1" "$2"
  rm -rf "$work/next" && cp -a "$work/$1.backing" "$work/next"
  # Every place the ready list names but its last line, which counts them.
  sed '$d' "$work/next/.velmora-ready" | while read -r place; do
    [ ! -f "$work/next/$place.velmora-new" ] || mv "$work/next/$place.velmora-new" "$work/next/$place"
  done
  rm -f "$work/next/.velmora-ready" "$work/next/.velmora-remove"
  "$cli" check --card "$work/next" "$2" >/dev/null 2>&1 &&
    "$cli" program --card "$work/$1" new.vlm >/dev/null 2>&1 && holds "$1" new.vlm
}

complete="Update Complete|The update was successful."
stop_line="The stop came after the storage card had taken the update: it holds the new databases."
busy_line="The storage card holds the update, but another program is still using it, so it could not be unmounted.  Eject it before you take it out."
removed="The storage card was removed before the transfer had finished."
again="Insert it again and program it once more."
unchanged="It holds what it held before, unchanged."
beside="It still holds its databases as they were, whole; the new files written beside them are not in place, and the next transfer to it removes them."
unfinished="Its new databases were being put in place; the next transfer to it finishes putting them in place."
protected="The storage card is write-protected. Slide its lock switch to unlock it, or use another card."
broken="The storage card or its reader failed while the card was written.  Please try another card or another reader."
full="The storage card ran out of room while it was written, although it had reported enough free space: it holds less than it claims.  Please use another card."

# Each row: a transfer onto a card in the reader, and at one moment an
# action: a stop (Ctrl-C), or the card pulled out (its daemon killed).
# Before the commit point a stop leaves the card with its older update and
# the transfer stopped; from it on the card takes the new one, and the
# transfer is complete with a word about the stop. A busy card has a
# process with its working folder on it, and cannot be unmounted. An empty
# reader reports no medium all along, while its card's mount is listed.
# name @ card options @ moment @ action @ the reader @ exit @ end (exit outcome message notes) @ the card holds
while IFS='@' read -r name options moment action reader status expected check update; do
  card "$name" $options || continue
  backing=$work/$name.backing
  keeper=
  if [ "$reader" = busy ]; then
    (cd "$work/$name" && exec sleep 120) &
    keeper=$!
    within 5 works_in "$keeper" "$work/$name" || fail "$name: the card cannot be kept busy"
  fi
  : > out
  started=$(date +%s)
  stopped=
  insert "$work/$name"
  [ "$reader" = empty ] && size 0
  "$cli" program --json --reader sdq new.vlm > out 2> err &
  run=$!
  if [ -z "$moment" ]; then
    :
  elif ! within 60 "$moment" "$backing"; then
    fail "$name: the moment never came: $(tail -n 2 out)"
  elif [ "$action" = pull ]; then
    kill -9 "$daemon"
  else
    stopped=$(date +%s)
    kill -INT "$run"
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
  elif ! "$check" "$name" "$update"; then
    fail "$name: the card does not hold $update: $("$cli" check --card "$work/$name" "$update" 2>&1)"
  else
    echo "ok   $name ($((ended - started)) s)"
  fi
done <<TABLE
stop-copying@--rate 4000000@copying@stop@@130@130 stopped  []@holds@old.vlm
stop-writing@--rate 1000000@staged@stop@@130@130 stopped  []@holds@old.vlm
stop-reading-back@--read-rate 1000000@reading@stop@@130@130 stopped  []@holds@old.vlm
stop-placing@--rename-delay 700@placing@stop@@0@0 ok $complete|$stop_line ['stop-after-commit']@holds@new.vlm
stop-settling@@settling@stop@busy@0@0 ok $complete|$busy_line  $stop_line ['still-mounted', 'stop-after-commit']@holds@new.vlm
busy@@@@busy@0@0 ok $complete|$busy_line ['still-mounted']@holds@new.vlm
pulled-writing@--rate 1000000@staged@pull@@1@1 failed $removed  $beside  $again ['removed']@holds_but_leftovers@old.vlm
pulled-reading-back@--read-rate 1000000@reading@pull@@1@1 failed $removed  $beside  $again ['removed']@holds_but_leftovers@old.vlm
pulled-placing@--rename-delay 700@placing@pull@@1@1 failed $removed  $unfinished  $again ['removed']@finished_by_next@new.vlm
empty-reader-eio@--fail-after 1500000 --fail-with EIO --writeback-cache no@@@empty@1@1 failed $removed  $beside  $again ['removed']@holds@old.vlm
eio@--fail-after 1500000 --fail-with EIO --writeback-cache no@@@@1@1 failed $broken  $unchanged []@holds@old.vlm
erofs@--fail-after 0 --fail-with EROFS --writeback-cache no@@@@1@1 failed $protected  $unchanged []@holds@old.vlm
enospc@--fail-after 1500000 --fail-with ENOSPC --writeback-cache no@@@@1@1 failed $full  $unchanged []@holds@old.vlm
TABLE

# --wait cut by Ctrl-C while a card is written: stopped, exit 130, as the
# end object says; the card keeps its older update.
if card waited --rate 1000000; then
  "$cli" program --json --wait --reader sdq new.vlm > out 2> err &
  run=$!
  sleep 1
  insert "$work/waited"
  within 60 staged "$work/waited.backing" && kill -INT "$run"
  wait "$run"
  got=$?
  size 0
  summary=$(end_of out)
  if [ "$got" -ne 130 ] || [ "$summary" != "130 stopped  []" ] || ! grep -q '"type":"result".*"outcome":"stopped"' out; then
    fail "wait-stopped: exit $got; $summary; $(cat err)"
  elif ! holds waited old.vlm; then
    fail "wait-stopped: the card does not hold old.vlm"
  else
    echo "ok   wait-stopped"
  fi
fi

# Not root, no UDisks2, the card not mounted: what would help, without a
# button; under --wait, said at length once for the reader, then in a
# line for each card after it.
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  skip not-root "another user's run needs root and setpriv"
  exit "$failures"
fi
chmod 755 "$work"
chmod -R a+rX "$work"
chmod 1777 "$TMPDIR"
mkdir -p config && chmod 1777 config
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
cannot="The storage card in /dev/sdq is not mounted, and the service that mounts cards (UDisks2) is not running."
advice="Mount the card, or run velmora-cli with sudo, then run the command again."
insert
expect not-root 1 '' "$cannot  $advice" as_nobody "$cli" program --reader sdq new.vlm
size 0
as_nobody "$cli" program --wait --count 2 --reader sdq new.vlm > out 2> err &
run=$!
sleep 1
insert
within 10 grep -q 'not mounted' err
size 0
sleep 2
insert
within 10 sh -c '[ "$(grep -c "not mounted" err)" -eq 2 ]'
wait "$run"
got=$?
size 0
expected="Waiting for cards; Ctrl-C ends.
/dev/sdq: $cannot  $advice
/dev/sdq: $cannot"
if [ "$got" -ne 1 ] || [ "$(cat err)" != "$expected" ]; then
  fail "not-root-wait: exit $got; $(cat err)"
else
  echo "ok   not-root-wait"
fi

exit "$failures"
