#!/bin/sh
# velmora-cli program onto a slow card that is unmounted lazily half-way:
# the writes would go on succeeding, yet the transfer ends with the plain
# message of a card removed, exit 1, and never calls the card programmed.
#   removed_test.sh PATH_TO_VELMORA_CLI PATH_TO_VELMORA_FAULTCARD
cli=$1
faultcard=$2
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"
daemon=
finish() {
  grep -q " $work/card " /proc/self/mountinfo && umount -l "$work/card" 2>/dev/null
  [ -z "$daemon" ] || wait "$daemon" 2>/dev/null
}

removed="The storage card was removed before the transfer had finished.  It held no databases before and holds none now; the next transfer to it removes the files this one left.  Insert it again and program it once more."

head -c 33554432 /dev/zero | tr '\0' n > nav.bin
"$cli" pack -o u.vlm --device D --database N --major 1 --minor 1 1=nav.bin || exit 1

mkdir card card.backing
if [ ! -c /dev/fuse ]; then
  skip removed "no FUSE card can be mounted here"
  exit "$failures"
fi
# 4 MB/s: the whole file would take eight seconds.
"$faultcard" --backing "$work/card.backing" --rate 4194304 "$work/card" 2>card.log &
daemon=$!
for _ in $(seq 100); do
  grep -q " $work/card " /proc/self/mountinfo && break
  sleep 0.1
done
if ! grep -q " $work/card " /proc/self/mountinfo; then
  skip removed "the fault card cannot be mounted here: $(cat card.log)"
  exit "$failures"
fi

timeout 60 "$cli" program --card card u.vlm >out 2>err &
run=$!
# Once the first bytes of the database are on the card.
for _ in $(seq 3000); do [ -n "$(find card.backing -type f -size +0)" ] && break; sleep 0.02; done
umount -l "$work/card" || fail "removed: the card cannot be unmounted"
wait "$run"
status=$?
if [ "$status" -ne 1 ] || grep -q 'Update Complete' out err; then
  fail "removed: exit $status; $(cat out err)"
elif ! grep -qxF "$removed" err || ! grep -qx 'System Error Code: 19' err; then
  fail "removed: $(cat err)"
else
  echo "ok   removed"
fi

exit "$failures"
