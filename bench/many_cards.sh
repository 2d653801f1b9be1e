#!/bin/sh
# How long `velmora-cli program` takes to write one update (three databases
# of 32 MiB each and a chart set of 500 small files) onto eight slow cards
# at once, next to one such card alone, in the same run: the tests' fault
# cards, each writing 20 MB/s in clusters of 32 KiB behind the kernel's
# writeback cache and reading 80 MB/s, as SD cards in USB readers of their
# own do. Each run reads every card back and ends when the cards' file
# systems hold everything (`sync -f`); every card is then checked with
# `velmora-cli check`. Each card sets its own pace, so the goal is that
# eight cards take at most 1.2 times as long as one. CARDS sets how many
# run at once.
#   bench/many_cards.sh [BUILD_DIR] [CARDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
count=${2:-8}
rate=20000000
read_rate=80000000
setup "${1:-"$root/build"}"
trap 'unmount_fault_cards; rm -rf "$work"' EXIT
# Ctrl-C or a kill still unmounts the cards, by the way out above.
trap 'exit 130' HUP INT TERM

# The cards, from here on the arguments.
set --
i=1
while [ "$i" -le "$count" ]; do
  mount_fault_card "$work/card$i" --unit 32768 --capacity $((4 << 30)) --rate "$rate" --read-rate "$read_rate"
  set -- "$@" "$work/card$i"
  i=$((i + 1))
done

make_chart_update 32 500

# run CARD...: empties the cards, programs them at once and waits until
# their file systems hold everything, leaving the seconds that took in
# took. Ends the script unless the run exits 0.
run() {
  for card; do
    rm -rf "${card:?}"/*
    sync -f "$card"
    set -- "$@" --card "$card"
  done
  shift $(($# / 3))
  start=$(date +%s.%N)
  status=0
  "$cli" program "$@" "$work/update/big.vlm" >/dev/null 2>"$work/program.log" || status=$?
  while [ "$#" -gt 0 ]; do
    sync -f "$2"
    shift 2
  done
  end=$(date +%s.%N)
  # Stopped by Ctrl-C, as the script is.
  [ "$status" -ne 130 ] || exit 130
  if [ "$status" -ne 0 ]; then
    echo "many_cards: velmora-cli program exited with $status; the last of what it said:" >&2
    tail -n 20 "$work/program.log" >&2
    exit 1
  fi
  took=$(echo "$start $end" | awk '{ print $2 - $1 }')
}

# check CARD...: every card checked at once; ends the script unless each
# holds the update.
check() {
  checks=""
  for card; do
    (
      status=0
      "$cli" check --card "$card" "$work/update/big.vlm" >"$card.check" 2>"$card.check.log" || status=$?
      echo "$status" >"$card.status"
    ) &
    checks="$checks $!"
  done
  for pid in $checks; do wait "$pid"; done
  for card; do
    if [ "$(cat "$card.status")" -ne 0 ]; then
      echo "many_cards: $card does not hold the update:" >&2
      # The first files that are wrong, else why it could not be checked.
      if [ -s "$card.check" ]; then head -n 20 "$card.check" >&2; else tail -n 3 "$card.check.log" >&2; fi
      exit 1
    fi
  done
}

# One card and all of them by turns, so that whatever else the machine
# does falls on both alike.
one=""
all=""
for _ in 1 2 3; do
  run "$1"
  check "$1"
  one=$(echo "$took ${one:-999999}" | awk '{ print ($1 < $2 ? $1 : $2) }')
  run "$@"
  check "$@"
  all=$(echo "$took ${all:-999999}" | awk '{ print ($1 < $2 ? $1 : $2) }')
done
bytes=$(du -sb --apparent-size "$1.backing" | cut -f1)
echo "96 MiB update with 500 charts onto $count cards, each writing $rate and reading $read_rate bytes/s:"
echo "$one $all $bytes $rate $count" | awk '{
  printf "  %-21s%.2f s (best of three)\n", "one card alone", $1
  printf "  %-21s%.2f s (best of three)\n", $5 " cards at once", $2
  printf "  %-21s%.2f s to take %d bytes\n", "the card itself", $3 / $4, $3
  printf "  %-21s%.2f (goal: at most 1.2): %s\n", "ratio", $2 / $1, ($2 / $1 <= 1.2 ? "met" : "missed")
}'
