#!/bin/sh
# How long `velmora-cli program` takes to write a chart set of 20 000 charts
# of 4 KiB (and three small databases) onto a slow card and read it back:
# the tests' fault card, writing 20 MB/s in clusters of 32 KiB behind the
# kernel's writeback cache and reading 80 MB/s, as an SD card in a USB
# reader does; next to copying the same files onto the same card with
# `cp -r`, in the same run. Both end when the card's file system holds
# everything (`sync -f`), and each starts on an empty card, which is not
# timed. The card throttles bytes, not files, so what a chart costs the
# program beyond its bytes shows against `cp -r`: the goal is a ratio of at
# most 1.5, the read-back included.
#   bench/many_charts.sh [BUILD_DIR] [CHARTS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
charts=${2:-20000}
# The fault card keeps a descriptor for every file the kernel knows of it,
# and the system caps the descriptors of a process: where that cap leaves
# no room for all the charts, the card takes as many as it can hold.
limit=$(ulimit -n)
if [ "$limit" != unlimited ] && [ "$charts" -gt $((limit - 1000)) ]; then
  echo "many_charts: the fault card can hold $((limit - 1000)) charts here (ulimit -n is $limit), not $charts"
  charts=$((limit - 1000))
fi
setup "${1:-"$root/build"}"
trap 'unmount_fault_cards; rm -rf "$work"' EXIT
# Ctrl-C or a kill still unmounts the card, by the way out above.
trap 'exit 130' HUP INT TERM

card="$work/card"
mount_fault_card "$card" --unit 32768 --capacity $((4 << 30)) --rate 20000000 --read-rate 80000000
make_chart_update 1 "$charts"

# fastest WHAT...: the best of three runs of the command onto the emptied
# card, until the card holds everything, in seconds.
fastest() {
  fastest_run=""
  for _ in 1 2 3; do
    rm -rf "${card:?}"/*
    sync -f "$card"
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    sync -f "$card"
    end=$(date +%s.%N)
    fastest_run=$(echo "$start $end ${fastest_run:-999999}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
  done
  echo "$fastest_run"
}

programmed=$(fastest "$cli" program --card "$card" "$work/update/big.vlm")
"$cli" check --card "$card" "$work/update/big.vlm" >/dev/null 2>&1 || {
  echo "many_charts: the card programmed does not check out" >&2
  exit 1
}
copied=$(fastest cp -r "$work/databases" "$work/update/charts" "$card/")
echo "$charts charts of 4 KiB onto a card writing 20 MB/s and reading 80 MB/s:"
echo "  velmora-cli program  ${programmed} s"
echo "  cp -r                ${copied} s"
echo "$programmed $copied" | awk '{ printf "  ratio                %.2f (goal: at most 1.5)\n", $1 / $2 }'
