#!/bin/sh
# How fast `velmora-cli history` reads a large card history: 100 000 records
# (those of a fleet over years), made here from one real transfer's record;
# the first 50 as lines (goal: under 0.3 s), and all of them as CSV (goal:
# under 3 s). Each the best of five runs.
#   bench/history.sh [BUILD_DIR] [RECORDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
records=${2:-100000}
setup "${1:-"$root/build"}"

head -c 100000 /dev/urandom > "$work/nav.bin"
"$cli" pack -o "$work/u.vlm" --device "Skyline 400" --database "North Atlantic" --major 26 --minor 12 \
  1="$work/nav.bin" >/dev/null
mkdir "$work/card"
"$cli" program --card "$work/card" --aircraft D-EABC "$work/u.vlm" >/dev/null 2>&1
# The one record, copied under new UUIDs and days, as the store keeps them.
python3 - "$XDG_DATA_HOME/Telvan/Velmora/history.sqlite" "$records" <<'PY'
import sqlite3, sys, uuid
store, count = sys.argv[1], int(sys.argv[2])
db = sqlite3.connect(store)
columns = [row[1] for row in db.execute("PRAGMA table_info(records)") if row[1] != "id"]
first = db.execute("SELECT %s FROM records" % ", ".join(columns)).fetchone()
rows = []
for i in range(count - 1):
    row = dict(zip(columns, first))
    row["uuid"] = str(uuid.uuid4())
    row["started"] = "20%02d-%02d-%02dT%02d:%02d:00Z" % (20 + i // 40000, 1 + i // 3400 % 12, 1 + i // 110 % 28, i // 5 % 24, i % 60)
    rows.append(tuple(row[c] for c in columns))
db.executemany("INSERT INTO records (%s) VALUES (%s)" % (", ".join(columns), ", ".join("?" * len(columns))), rows)
db.commit()
PY

lines=$("$cli" history --csv | wc -l)
[ "$lines" -eq $((records + 1)) ] || { echo "history: $lines lines of CSV, expected $((records + 1))" >&2; exit 1; }
first=$(best "$cli" history --limit 50)
all=$(best "$cli" history --csv)
echo "a card history of $records records:"
echo "$first" | awk '{ printf "  the newest 50       %.3f s (goal: under 0.3)\n", $1 }'
echo "$all" | awk '{ printf "  all of them as CSV  %.3f s (goal: under 3)\n", $1 }'
