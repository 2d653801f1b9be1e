#!/bin/sh
# velmora-cli program reads every card back before it calls it programmed:
# a counterfeit card (a fault card that keeps only its first bytes) fails
# with the file it lost, unless --no-verify; an update with two databases
# for one card file is refused by pack, and one with nothing for a card by
# program, with the card untouched.
#   readback_test.sh PATH_TO_VELMORA_CLI PATH_TO_VELMORA_FAULTCARD PATH_TO_VELMORA_FAULTLIB
cli=$1
faultcard=$2
faultlib=$3
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"

counterfeit="\"terrain.tdb\" on the storage device does not hold what was written to it.  The storage device may be damaged or counterfeit.  Please use another storage device and try again.  It holds what it held before, unchanged."
nothing="The update holds no database that can be written to a storage device, so nothing was written.  Please return to Telvan's website and download the update for your aviation product."

head -c 300000 /dev/urandom > nav.bin
head -c 600000 /dev/urandom > terrain.tdb
"$cli" pack -o u.vlm --device D --database N --major 1 --minor 1 1=nav.bin 33=terrain.tdb || exit 1

# fake NAME: a counterfeit card at NAME that keeps the first 400 000 bytes
# written to it; false when there is none.
fake() { fault_card "$1" --counterfeit 400000; }
finish() {
  unmount_all
  [ -n "${loop:-}" ] && losetup -d "$loop"
  wait_daemons
}

# last NAME STATUS LINE COMMAND...: the status, nothing on standard output,
# and LINE as the last line of standard error.
last() {
  name=$1 status=$2 line=$3
  shift 3
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" -ne "$status" ] || [ -s "$work/out" ] || [ "$(tail -n 1 "$work/err")" != "$line" ]; then
    echo "FAIL $name: exit $got, expected $status"; echo "--- stdout:"; cat "$work/out"; echo "--- stderr:"; cat "$work/err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

if [ -c /dev/fuse ] && fake fake1 && fake fake2; then
  last counterfeit 1 "$counterfeit" "$cli" program --card fake1 u.vlm
  grep -q 'Update Complete' "$work/err" && fail "counterfeit: Update Complete was shown"
  # Those who choose speed get it, and check finds the damage afterwards.
  expect counterfeit-no-verify 0 'Update Complete
The update was successful.' '' sh -c '"$0" program --no-verify --card fake2 u.vlm 2>/dev/null' "$cli"
  expect counterfeit-checked 1 'fake2/terrain.tdb: differs' '' sh -c '"$0" check --card fake2 u.vlm 2>/dev/null' "$cli"
  # The card keeps nothing more: now the first file is lost.
  "$cli" program --json --card fake1 u.vlm >out 2>err
  [ "$(grep -c '"step":"reading back"' out)" -ge 1 ] || fail "counterfeit-json: no progress reads the card back"
  grep -q "\"outcome\":\"failed\",\"exit\":1,\"message\":\"\\\\\"ldr_sys/avtn_db.bin\\\\\" on the storage device" out ||
    fail "counterfeit-json: $(tail -n 1 out)"
else
  skip counterfeit "no FUSE card can be mounted here"
fi

# A counterfeit card whose file system keeps what is written in the page
# cache until it is synced as a whole (no direct I/O, no ranged write-back;
# an ext4 image on a loop device, served by a counterfeit fault card that
# caches nothing itself): only a flush before the read-back sends the read
# to the card rather than to the cache.
loop=
if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ]; then
  skip counterfeit-cached "a loop device on a fault card needs root and FUSE"
else
  mkdir -p cached cached.backing cached.card
  "$faultcard" --backing "$work/cached.backing" --direct-io yes --counterfeit 1000000 "$work/cached" 2>cached.log &
  daemons="$daemons $!"
  for _ in $(seq 100); do
    grep -q " $work/cached " /proc/self/mountinfo && break
    sleep 0.1
  done
  if truncate -s 128M cached/image && loop=$(losetup -f --show cached/image) &&
    mkfs.ext4 -q -F -E lazy_itable_init=1,lazy_journal_init=1 "$loop" && mount -t ext4 "$loop" cached.card; then
    like counterfeit-cached 1 'does not hold what was written to it' env LD_PRELOAD="$faultlib" VELMORA_CACHE_ONLY=1 \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$cli" program --card cached.card u.vlm
  else
    skip counterfeit-cached "an ext4 image cannot be mounted on a fault card here: $(cat cached.log)"
  fi
fi

# Read back from a genuine card: the phase is there unless --no-verify.
mkdir card card2
"$cli" program --json --card card u.vlm >out 2>err || fail "genuine: exit $?"
grep -q '"step":"reading back"' out || fail "genuine: no progress reads the card back"
"$cli" program --json --no-verify --card card2 u.vlm >out 2>err || fail "no-verify: exit $?"
grep -q '"step":"reading back"' out && fail "no-verify: the card was read back"

# Two databases for one place on the card: pack refuses each pair but the
# one meant.
printf 'i%.0s' $(seq 200) > index.dat
for pair in "20 36" "36 20" "21 36" "36 21"; do
  set -- $pair
  like "pack-$1-$2" 2 "pack: kinds $1 and $2 would both be written to sl_tpc/sl_tpc.dat on the card, which holds one of them" \
    "$cli" pack -o shared.vlm --device D --database N --major 1 --minor 1 "$1=index.dat" "$2=index.dat"
  [ -e shared.vlm ] && fail "pack-$1-$2: an update was written"
done
expect pack-21-20 0 '' '' "$cli" pack -o charts.vlm --device D --database N --major 1 --minor 1 21=index.dat 20=index.dat
# A card keeps one terrain database.
like pack-33-52 2 "pack: kinds 33 and 52 are both terrain databases, of which a card keeps one" \
  "$cli" pack -o shared.vlm --device D --database N --major 1 --minor 1 1=nav.bin 33=terrain.tdb 52=terrain.tdb

# An update with two databases for one card file, as another packer could
# make it: kind 37 of a packed update turned into 36 and signed again (as
# the tests' update builder signs). What program refuses, check and verify
# refuse too, in the same words.
shared="The update holds two databases for the same file on the storage device, \"sl_tpc/sl_tpc.dat\": kinds 20 and 36.  Please return to Telvan's website, download the update again, and repeat this process.  If you continue to experience problems, please contact Telvan support."
mkdir -p two/charts && printf 'chart' > two/charts/a.tpc
"$cli" pack -o two/u37.vlm --device D --database N --major 1 --minor 1 20=index.dat 37=index.dat || fail "pack 20 37"
python3 - two/u37.vlm two/u.vlm <<'PY'
import struct, sys, zlib
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"R" + struct.pack("<H", 37))
assert at >= 0 and data.find(b"R" + struct.pack("<H", 37), at + 1) < 0
data[at + 1:at + 3] = struct.pack("<H", 36)
signature = len(data) - 20
crc = zlib.crc32(bytes(data[:signature - 5]))
for place, shift in ((2, 24), (9, 16), (12, 8), (17, 0)):
    data[signature + place] = crc >> shift & 0xFF
open(sys.argv[2], "wb").write(data)
PY
mkdir two-card
last shared-program 1 "$shared" "$cli" program --card two-card two/u.vlm
last shared-check 1 "$shared" "$cli" check --card two-card two/u.vlm
last shared-verify 1 "$shared" "$cli" verify two/u.vlm
[ -z "$(ls -A two-card)" ] || fail "shared: the card was written: $(ls -A two-card)"
[ -z "$(ls -A "$TMPDIR/Telvan Error Reporting-$(id -u)" 2>/dev/null)" ] || fail "shared: an error report was written"

# Nothing for a card: a failure, with the card untouched.
"$cli" pack -o none.vlm --device D --database N --major 1 --minor 1 4=nav.bin 2>/dev/null || fail "pack none: exit $?"
mkdir empty
last nothing 1 "$nothing" "$cli" program --card empty none.vlm
last nothing-check 1 "$nothing" "$cli" check --card empty none.vlm
[ -z "$(ls -A empty)" ] || fail "nothing: the card was written: $(ls -A empty)"

exit "$failures"
