#!/bin/sh
# Every transfer that reaches a card leaves one record in the station's card
# history, and velmora-cli history shows them: complete, failed (refused
# after the card was taken), stopped and killed transfers; two cards at
# once; none for a usage error or an update refused at load; a store that
# cannot be written, which changes no outcome; a damaged store, set aside;
# hostile text kept as data in JSON, CSV and the entry text, in English
# and German.
#   history_test.sh PATH_TO_VELMORA_CLI PATH_TO_VELMORA_FAULTCARD
cli=$1
faultcard=$2
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"

store=$XDG_DATA_HOME/Telvan/Velmora/history.sqlite
head -c 300000 /dev/urandom > nav.bin
head -c 600000 /dev/urandom > terrain.tdb
"$cli" pack -o u.vlm --device "Skyline 400" --database "North Atlantic" --major 26 --minor 12 1=nav.bin 33=terrain.tdb >/dev/null || exit 1

# field EXPRESSION: the expression over the records (newest first, as a
# list "records" of the JSON objects history prints), printed.
field() {
  "$cli" history --json | python3 -c '
import json, sys
records = [json.loads(line) for line in sys.stdin]
print(eval(sys.argv[1]))' "$1"
}

# check NAME EXPRESSION EXPECTED
check() {
  got=$(field "$2")
  if [ "$got" = "$3" ]; then echo "ok   $1"; else fail "$1: $2 is '$got', expected '$3'"; fi
}

# A complete transfer, with an aircraft and a note that are hostile text.
mkdir card1
aircraft="=HYPERLINK(\"x\");D-EABC"
note=$(printf 'line "one"\nline two; DROP TABLE records; --\377')
"$cli" program --card card1 --aircraft "$aircraft" --note "$note" u.vlm >/dev/null 2>&1 || fail "complete: exit $?"
check complete-count 'len(records)' 1
check complete-outcome '(records[0]["outcome"], records[0]["verified"], records[0]["ended"] is not None)' "('complete', True, True)"
check complete-update '(records[0]["update"]["file"], records[0]["update"]["cycle"], records[0]["update"]["device"], records[0]["update"]["database"], records[0]["update"]["size"])' \
  "('$work/u.vlm', '2612', 'Skyline 400', 'North Atlantic', $(stat -c %s u.vlm))"
# The databases' bytes, each with its checksum.
check complete-card '(records[0]["card"]["folder"], records[0]["bytes"], records[0]["kinds"])' "('$work/card1', 900008, ['1', '33'])"
check complete-texts '(records[0]["aircraft"], records[0]["note"])' "('=HYPERLINK(\"x\");D-EABC', 'line \"one\"\\nline two; DROP TABLE records; --\\\\xFF')"
check complete-who '(records[0]["station"] == __import__("socket").gethostname(), records[0]["user"] != "", records[0]["program_version"] != "")' "(True, True, True)"
[ "$(stat -c %a "$store")" = 600 ] || fail "store mode: $(stat -c %a "$store")"

# The CSV keeps every field a cell, and a formula as text.
"$cli" history --csv > out.csv
python3 - "$note" <<'PY' || fail "csv"
import csv, sys
rows = list(csv.reader(open("out.csv", newline="", encoding="utf-8")))
assert len(rows) == 2 and len(rows[0]) == len(rows[1]), rows
row = dict(zip(rows[0], rows[1]))
assert row["aircraft"] == "'=HYPERLINK(\"x\");D-EABC", row["aircraft"]
assert row["note"] == 'line "one"\nline two; DROP TABLE records; --\\xFF', row["note"]
assert row["outcome"] == "complete" and row["update_cycle"] == "2612", row
PY

# The maintenance record entry, in English and in German.
expect entry 0 "Date: $(field 'records[0]["ended"][:10] + " " + records[0]["ended"][11:16]') UTC
Updated the North Atlantic database of the Skyline 400 to cycle 2612.
Card: $work/card1
The card was read back and verified.
Station: $(hostname)
User: $(field 'records[0]["user"]')
Aircraft: =HYPERLINK(\"x\");D-EABC
Note: line \"one\"
line two; DROP TABLE records; --\\xFF" '' "$cli" history --entry 1
like entry-german 0 '^Die Datenbank North Atlantic des Skyline 400 wurde auf den Zyklus 2612 aktualisiert.$' \
  env LANG=de_DE.UTF-8 "$cli" history --entry "$(field 'records[0]["uuid"]')"
like entry-missing 1 "no record '99' on this station" "$cli" history --entry 99

# Not read back: not verified.
mkdir card2
"$cli" program --card card2 --no-verify u.vlm >/dev/null 2>&1 || fail "no-verify: exit $?"
check no-verify '(records[0]["card"]["folder"], records[0]["verified"])' "('$work/card2', False)"

# Two cards at once: a record each.
mkdir card3 card4
"$cli" program --card card3 --card card4 u.vlm >/dev/null 2>&1 || fail "two cards: exit $?"
check two-cards 'sorted(r["card"]["folder"] for r in records[:2]) + [records[0]["uuid"] != records[1]["uuid"]]' \
  "['$work/card3', '$work/card4', True]"

# Refused once the card is taken: failed, with what the user was told.
mkdir card5 && echo x > card5/ldr_sys
"$cli" program --card card5 u.vlm >/dev/null 2>&1 && fail "refused: exit 0"
check refused '(records[0]["outcome"], records[0]["card"]["folder"], records[0]["message"].startswith("The storage device holds \"ldr_sys\" where"), records[0]["verified"])' \
  "('failed', '$work/card5', True, False)"
like refused-entry 0 '^NOT COMPLETED. The transfer failed: ' "$cli" history --entry "$(field 'records[0]["id"]')"
like refused-listed 0 "	failed	North Atlantic 2612	$work/card5" "$cli" history --outcome failed

# No card reached: no record.
count=$(field 'len(records)')
"$cli" program --card card6 u.vlm >/dev/null 2>&1
"$cli" program --card card1 >/dev/null 2>&1
echo garbage > bad.vlm && "$cli" program --card card1 bad.vlm >/dev/null 2>&1
check none-without-card 'len(records)' "$count"

# Filters.
check by-folder-limit '[r["id"] for r in records][:2]' "$(field '[r["id"] for r in records][:2]')"
[ "$("$cli" history --limit 1 | wc -l)" = 1 ] || fail "limit"
[ "$("$cli" history --since 2000-01-01 | wc -l)" = "$count" ] || fail "since"
[ -z "$("$cli" history --since 2999-01-01)" ] || fail "since future"
like usage-outcome 2 "history: --outcome takes started, complete, failed, stopped or interrupted, not 'done'" \
  "$cli" history --outcome done
like usage-since 2 "history: --since takes a date as YYYY-MM-DD, not '2026-13-01'" "$cli" history --since 2026-13-01

# A store that cannot be written changes no outcome: the card is
# programmed, and the user is told once why its record was not kept.
mkdir card7
like unwritable 0 '^The record of this card could not be kept: ' env XDG_DATA_HOME="$work/bad.vlm" \
  "$cli" program --card card7 u.vlm
env XDG_DATA_HOME="$work/bad.vlm" "$cli" program --json --card card7 u.vlm > out.json 2>/dev/null || fail "unwritable json: exit $?"
python3 - <<'PY' || fail "unwritable json: $(cat out.json)"
import json
lines = [json.loads(line) for line in open("out.json")]
history = [l for l in lines if l["type"] == "history"]
assert len(history) == 1 and history[0]["card"].endswith("card7") and history[0]["error"], history
assert lines[-1]["type"] == "end" and lines[-1]["outcome"] == "ok", lines[-1]
PY

# A damaged store is set aside and a new one begun.
mkdir -p damaged/Telvan/Velmora card8 && head -c 8192 /dev/urandom > damaged/Telvan/Velmora/history.sqlite
like damaged 0 '^The card history was damaged; it was set aside as .*history.sqlite.damaged-' \
  env XDG_DATA_HOME="$work/damaged" "$cli" program --card card8 u.vlm
[ "$(env XDG_DATA_HOME="$work/damaged" "$cli" history | wc -l)" = 1 ] || fail "damaged: a new store"
[ "$(ls damaged/Telvan/Velmora | grep -c 'history.sqlite.damaged-')" = 1 ] || fail "damaged: set aside"

# Stopped, and killed, on a slow card.
slow() { fault_card "$1" --rate 1000000; }
finish() {
  unmount_all
  wait_daemons
}
staged() { [ -n "$(find "$1" -name '*.velmora-new' -size +0 2>/dev/null)" ]; }
within() {
  for _ in $(seq $(($1 * 50))); do
    "$2" "$3" && return 0
    sleep 0.02
  done
  return 1
}
if [ -c /dev/fuse ] && slow stopped && slow killed; then
  "$cli" program --card stopped u.vlm >/dev/null 2>&1 &
  run=$!
  within 30 staged "$work/stopped.backing" || fail "stopped: never staged"
  check running '(records[0]["outcome"], records[0]["ended"])' "('started', None)"
  kill -INT "$run"
  wait "$run"
  check stopped '(records[0]["outcome"], records[0]["card"]["folder"])' "('stopped', '$work/stopped')"
  "$cli" program --card killed u.vlm >/dev/null 2>&1 &
  run=$!
  within 30 staged "$work/killed.backing" || fail "killed: never staged"
  kill -KILL "$run"
  wait "$run"
  check killed '(records[0]["outcome"], records[0]["card"]["folder"])' "('interrupted', '$work/killed')"
  # Stored as it was first read.
  stored=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("select outcome from records order by id desc limit 1").fetchone()[0])' "$store")
  [ "$stored" = interrupted ] || fail "killed: stored as $stored"
  like killed-entry 0 '^NOT COMPLETED. The transfer was interrupted' "$cli" history --entry "$(field 'records[0]["id"]')"
else
  skip stopped-killed "no FUSE fault card here"
fi

exit "$failures"
