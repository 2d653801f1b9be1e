#!/bin/sh
# Checks what velmora-cli makes of inputs that are not what they seem: pack's
# output that is one of its inputs, files that tell no size, options given
# twice, names with control characters, a temporary folder that cannot be
# used and an error log that cannot be saved.
#   inputs_test.sh PATH_TO_VELMORA_CLI
cli=$1
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"
uid=$(id -u)
usage="Try 'velmora-cli --help'."

printf 'navigation data' > nav.bin
printf 'terrain' > terrain.tdb
pack() {
  "$cli" pack --device D --database N --major 1 --minor 1 "$@"
}

# pack never writes over a database it is made of, whatever name or link
# leads there, the output there already as a link to it included; nothing
# is written, and the database stays as it was.
ln -s nav.bin nav-link.bin
ln nav.bin nav-hard.bin
mkdir real
printf 'terrain' > real/terrain.tdb
ln -s real via
while read -r output database <&3; do
  expect "pack-onto-input $output $database" 1 '' "velmora-cli: cannot write $output: it is the file of the database $database" \
    pack -o "$output" 33=terrain.tdb "$database"
  if [ "$(cat nav.bin)" != 'navigation data' ] || [ "$(cat real/terrain.tdb)" != terrain ] ||
    [ ! -L nav-link.bin ] || [ -n "$(find . -name '*.part')" ]; then
    echo "FAIL pack-onto-input $output $database: a database or its link changed, or a .part was left"
    failures=$((failures + 1))
  fi
done 3<<'CASES'
nav.bin 1=nav.bin
nav-link.bin 1=nav.bin
nav-hard.bin 1=nav.bin
nav.bin 1=./nav.bin
via/terrain.tdb 20=real/terrain.tdb
CASES

# A database must hold what its size says, which the update records before
# its bytes: the files of /proc and /sys, devices, FIFOs and folders are
# refused before anything is written (a FIFO without a writer must not
# hang the command).
mkfifo fifo.bin
mkdir folder.bin
refused="copy it to a file first"
while read -r database reason <&3; do
  expect "pack-no-size $database" 1 '' "velmora-cli: cannot pack $database: $reason" \
    timeout 20 "$cli" pack -o sized.vlm --device D --database N --major 1 --minor 1 1="$database"
done 3<<CASES
/proc/self/status its size (0 bytes) is not what it holds, as for the files of /proc and /sys; $refused
/proc/cpuinfo its size (0 bytes) is not what it holds, as for the files of /proc and /sys; $refused
/dev/zero it is a FIFO, device or socket, not a file
fifo.bin it is a FIFO, device or socket, not a file
folder.bin it is a folder
CASES
if [ -e sized.vlm ] || [ -e sized.vlm.part ]; then
  echo "FAIL pack-no-size: an update was written"; failures=$((failures + 1))
fi

# Usage: a kind below zero says which argument; an option that takes one
# value, given twice, is refused rather than replaced.
expect pack-negative-kind 2 '' "velmora-cli: pack: KIND needs a number up to 65535, not '-1' (in '-1=nav.bin')
$usage" pack -o x.vlm -1=nav.bin
for option in --device --database --major --minor --revision -o; do
  expect "pack-twice $option" 2 '' "velmora-cli: pack: $option is given twice
$usage" pack -o x.vlm "$option" 2 "$option" 2 1=nav.bin
done
expect pack-output-twice 2 '' "velmora-cli: pack: -o is given twice (once as --output)
$usage" pack -o x.vlm --output y.vlm 1=nav.bin
if [ -e x.vlm ] || [ -e y.vlm ]; then
  echo "FAIL pack-twice: an update was written"; failures=$((failures + 1))
fi

# Revision 1 is the cycle without one: it is taken, the file is the one
# made without --revision, and the cycle's text leaves it out, as the help
# says; any other revision shows.
expect pack-revision-1 0 '' '' pack -o revision1.vlm --revision 1 1=nav.bin
expect pack-revision-none 0 '' '' pack -o revision-none.vlm 1=nav.bin
expect pack-revision-B 0 '' '' pack -o revisionB.vlm --revision B 1=nav.bin
if ! cmp -s revision1.vlm revision-none.vlm; then
  echo "FAIL pack-revision-1: differs from the update without --revision"; failures=$((failures + 1))
fi
expect pack-revision-1-info 0 'Device: D
Database: N
Cycle: 011
Region: offset 66 length 47' '' "$cli" info revision1.vlm
expect pack-revision-B-info 0 'Device: D
Database: N
Cycle: 01B1
Region: offset 66 length 47' '' "$cli" info revisionB.vlm
like pack-revision-help 0 'where C = 1 (the$' "$cli" pack --help

# drives: a label and a mount folder holding a tab, a line end, a
# backslash, an escape sequence and DEL stay on their line in the text
# output, escaped; the JSON output escapes them its own way and parses.
mkdir -p sys/devices/pci0/block/sdb/sdb1 sys/class/block by-label
echo 1 > sys/devices/pci0/block/sdb/removable
echo 8:16 > sys/devices/pci0/block/sdb/dev
echo 15523840 > sys/devices/pci0/block/sdb/size
echo 1 > sys/devices/pci0/block/sdb/sdb1/partition
echo 8:17 > sys/devices/pci0/block/sdb/sdb1/dev
ln -s ../../devices/pci0/block/sdb sys/class/block/sdb
ln -s ../../devices/pci0/block/sdb/sdb1 sys/class/block/sdb1
ln -s ../../sdb1 'by-label/T\x09A\x0aB\x5cC\x1b[31m\x7f"Q'
cat > mountinfo <<'TABLE'
21 1 8:0 / / rw - ext4 /dev/sda rw
23 21 8:17 / /media/alice/A\011B\012C\134D rw,nosuid shared:5 - vfat /dev/sdb1 rw
TABLE
tab=$(printf '\t')
label='T\tA\nB\\C\x1b[31m\x7f"Q'
root='/media/alice/A\tB\nC\\D'
expect drives-escaped 0 "${tab}$label (/dev/sdb1)${tab}/dev/sdb" '' \
  env VELMORA_MOUNTINFO="$work/mountinfo" VELMORA_SYSFS="$work/sys" VELMORA_BY_LABEL="$work/by-label" "$cli" drives
expect drives-all-escaped 0 "/${tab}Drive (/)
$root${tab}$label ($root)" '' \
  env VELMORA_MOUNTINFO="$work/mountinfo" VELMORA_SYSFS="$work/sys" VELMORA_BY_LABEL="$work/by-label" "$cli" drives --all
for all in '' --all; do
  env VELMORA_MOUNTINFO="$work/mountinfo" VELMORA_SYSFS="$work/sys" VELMORA_BY_LABEL="$work/by-label" \
    "$cli" drives --json $all >drives.json
  if ! python3 -c '
import json, sys
drives = json.load(open(sys.argv[1]))
label = "T\tA\nB\\C\x1b[31m\x7f\"Q"
assert any(d["label"] == label and d["displayText"].startswith(label + " (") for d in drives), drives
' drives.json; then
    echo "FAIL drives-json$all: the label did not come through"; failures=$((failures + 1))
  else
    echo "ok   drives-json$all"
  fi
done

# An unusable temporary folder is a plain message naming it and why, exit
# code 1: no crash report, no error log, for each command that needs it.
printf '[unit]\n' > unit.ini
pack -o update.vlm 1=nav.bin 33=terrain.tdb
mkdir card taken
: > "taken/Velmora-$uid"
for command in verify program; do
  case $command in
    verify) set -- verify update.vlm ;;
    program) set -- program --card card update.vlm ;;
  esac
  while read -r tmp folder reason <&3; do
    expect "temp-$command $tmp" 1 '' "Cannot use the temporary folder $work/$folder: $reason" \
      env TMPDIR="$work/$tmp" "$cli" "$@"
    if [ -e "$work/$tmp/Telvan Error Reporting-$uid" ] || [ -n "$(ls card)" ]; then
      echo "FAIL temp-$command $tmp: an error log was written, or the card"; failures=$((failures + 1))
    fi
  done 3<<CASES
missing/tmp missing/tmp/ No such file or directory
nav.bin nav.bin/ Not a directory
taken taken/Velmora-$uid/ Not a directory
CASES
done
# In the user's language: the sentence is the program's, the reason the
# system's.
like temp-german 1 "^Der temporäre Ordner $work/missing/tmp/ kann nicht verwendet werden: ." \
  env LANG=de_DE.UTF-8 TMPDIR="$work/missing/tmp" "$cli" verify update.vlm
# A folder without write permission: root writes anywhere, so the command
# runs as nobody then, from a copy of the program it can reach.
chmod 755 "$work"
mkdir read-only nobody
chmod 555 read-only
cp "$cli" nobody/velmora-cli
chmod 644 update.vlm
if [ "$uid" -eq 0 ]; then
  if command -v setpriv >/dev/null; then
    as="setpriv --reuid=65534 --regid=65534 --clear-groups" owner=65534
  else
    as="" owner=""
  fi
else
  as="env" owner=$uid
fi
if [ -z "$owner" ]; then
  skip temp-read-only "no setpriv to run as nobody"
else
  expect temp-read-only 1 '' "Cannot use the temporary folder $work/read-only/Velmora-$owner/: Permission denied" \
    $as env TMPDIR="$work/read-only" "$work/nobody/velmora-cli" verify "$work/update.vlm"
fi
# What needs no temporary folder still works without one.
expect temp-not-needed 0 'Device: D
Database: N
Cycle: 011
Region: offset 66 length 73' '' env TMPDIR="$work/missing/tmp" "$cli" info update.vlm

# An error that cannot be added to the error log is still shown, and the
# last line says where the log could not be saved and why: the log's folder
# taken by a file, the log itself by a folder.
log_folder="$TMPDIR/Telvan Error Reporting-$uid"
log_not_saved() {
  check=$1 where=$2
  "$cli" crash >/dev/null 2>err.txt
  status=$?
  if [ "$status" -ne 1 ] || ! grep -q '^Sub ID: 0x' err.txt ||
    [ "$(tail -n 1 err.txt)" != "velmora-cli: the error log could not be saved: $where" ]; then
    echo "FAIL $check: exit $status"; cat err.txt; failures=$((failures + 1))
  else
    echo "ok   $check"
  fi
}
rm -rf "$log_folder"
: > "$log_folder"
log_not_saved log-folder-taken "$log_folder/: Not a directory"
rm "$log_folder"
mkdir -p "$log_folder/ErrorReport.xml"
log_not_saved log-is-folder "$log_folder/ErrorReport.xml: Is a directory"

exit "$failures"
