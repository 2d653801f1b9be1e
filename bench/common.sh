# What the benchmarks share; sourced, not run.

# setup BUILD_DIR: sets cli to the build's velmora-cli and work to a fresh
# folder removed at exit, and keeps the settings written on the way, and
# the card history, there.
setup() {
  cli="$1/bin/velmora-cli"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
}

# The best of five runs of a command, in seconds.
best() {
  best=""
  for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-999999}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
  done
  echo "$best"
}

# make_update CLI FOLDER SIZE_MIB: FOLDER/big.vlm, one terrain database of
# random bytes, left in the page cache.
make_update() {
  head -c $(($3 * 1024 * 1024)) /dev/urandom > "$2/terrain.tdb"
  "$1" pack -o "$2/big.vlm" --device "Bench" --database "Bench" --major 1 --minor 1 33="$2/terrain.tdb"
  rm "$2/terrain.tdb"
  cat "$2/big.vlm" > /dev/null
}

# make_chart_update DATABASE_MIB CHARTS: three databases of DATABASE_MIB
# each in $work/databases, a chart index and CHARTS charts of 4 KiB in
# $work/update/charts, packed into $work/update/big.vlm with $cli; all of it
# left in the page cache.
make_chart_update() {
  mkdir -p "$work/databases" "$work/update/charts"
  for name in avtn_db.bin terrain.tdb basemap.qza; do
    head -c $(($1 * 1024 * 1024)) /dev/urandom > "$work/databases/$name"
  done
  head -c 160 /dev/urandom > "$work/databases/sl_tpc.dat"
  # Tens of thousands of charts are cut from one stream, not made one by one.
  head -c $(($2 * 4096)) /dev/urandom | split -b 4096 -d -a 6 --additional-suffix=.tpc - "$work/update/charts/chart"
  "$cli" pack -o "$work/update/big.vlm" --device "Bench" --database "Bench" --major 1 --minor 1 \
    1="$work/databases/avtn_db.bin" 33="$work/databases/terrain.tdb" 73="$work/databases/basemap.qza" \
    20="$work/databases/sl_tpc.dat"
  cat "$work/update/big.vlm" "$work/databases/"* "$work/update/charts/"* > /dev/null
}

# program_against_copy TITLE GOAL: the best times of the functions program
# and copy, and their ratio against the goal.
program_against_copy() {
  programmed=$(best program)
  copied=$(best copy)
  echo "$1:"
  echo "  velmora-cli program  ${programmed} s"
  echo "  cp -r                ${copied} s"
  echo "$programmed $copied $2" | awk '{ printf "  ratio                %.2f (goal: below %s)\n", $1 / $2, $3 }'
}

# mount_fault_card MOUNT_POINT OPTION...: the tests' fault card (beside
# $cli) mounted at MOUNT_POINT with the options given, backed by
# MOUNT_POINT.backing; both folders are made here. Each card and its
# daemon are listed in $work/fault_cards for unmount_fault_cards, before
# the card is up, so that a trap set first finds every one. A card that is
# not mounted within ten seconds ends the script with what its daemon said.
mount_fault_card() {
  fault_point=$1
  shift
  if [ ! -x "${cli%/*}/velmora-faultcard" ]; then
    echo "$(basename "$0" .sh): ${cli%/*}/velmora-faultcard is missing: it is built with the tests (VELMORA_TESTS=ON)" >&2
    exit 1
  fi
  mkdir "$fault_point" "$fault_point.backing"
  "${cli%/*}/velmora-faultcard" --backing "$fault_point.backing" "$@" "$fault_point" 2>"$fault_point.log" &
  fault_daemon=$!
  echo "$fault_daemon $fault_point" >> "$work/fault_cards"
  fault_tries=0
  until mountpoint -q "$fault_point"; do
    fault_tries=$((fault_tries + 1))
    if [ "$fault_tries" -gt 100 ] || ! kill -0 "$fault_daemon" 2>/dev/null; then
      echo "$(basename "$0" .sh): the fault card at $fault_point cannot be mounted here:" >&2
      cat "$fault_point.log" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# unmount_fault_cards: every card of mount_fault_card unmounted and its
# daemon ended. Lazily, so that a program still inside a card, or a daemon
# that died, cannot keep the card mounted.
unmount_fault_cards() {
  [ -f "$work/fault_cards" ] || return 0
  while read -r fault_daemon fault_point; do
    fusermount3 -u -z "$fault_point" 2>/dev/null || :
    kill "$fault_daemon" 2>/dev/null || :
    wait "$fault_daemon" 2>/dev/null || :
  done < "$work/fault_cards"
}
