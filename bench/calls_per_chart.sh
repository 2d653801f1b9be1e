#!/bin/sh
# How many system calls `velmora-cli program` makes for each chart of a
# chart set, the read-back included: an update of small databases and 2 000
# charts of 4 KiB, and the same databases without charts, each programmed
# onto a card folder on tmpfs under `strace -f -c` (the workers' calls
# counted too). Per chart = (calls with the charts - calls without) / 2 000.
# A count does not move with the machine's load. The goal is at most 50.
#   bench/calls_per_chart.sh [BUILD_DIR] [CARD_PARENT]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
cards=${2:-/dev/shm}
charts=2000
if ! command -v strace >/dev/null 2>&1; then
  echo "calls_per_chart: strace is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
setup "${1:-"$root/build"}"
card=$(mktemp -d "$cards/velmora-card-XXXXXX")
trap 'rm -rf "$work" "$card"' EXIT

make_chart_update 1 "$charts"
mkdir "$work/plain"
"$cli" pack -o "$work/plain/plain.vlm" --device "Bench" --database "Bench" --major 1 --minor 1 \
  1="$work/databases/avtn_db.bin" 33="$work/databases/terrain.tdb" 73="$work/databases/basemap.qza" >/dev/null

# calls UPDATE: the system calls of one transfer of the update onto the card.
calls() {
  rm -rf "${card:?}"/*
  strace -f -c -o "$work/calls.txt" "$cli" program --card "$card" "$1" >/dev/null 2>&1
  awk '$NF == "total" { print $4 }' "$work/calls.txt"
}

with=$(calls "$work/update/big.vlm")
without=$(calls "$work/plain/plain.vlm")
echo "system calls of one transfer onto a card folder in $cards:"
echo "  with $charts charts      $with"
echo "  without charts        $without"
echo "$with $without $charts" |
  awk '{ printf "  per chart             %.1f (goal: at most 50)\n", ($1 - $2) / $3 }'
