#!/bin/sh
# velmora-cli program and check on card folders whose names hold a
# backslash: a name is taken literally, so 'back\slash' is written and read,
# never the folder 'back/slash' beside it.
#   literal_test.sh PATH_TO_VELMORA_CLI
cli=$1
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"

mkdir -p up/charts
head -c 3000 /dev/urandom > db.bin
head -c 300 /dev/urandom > charts.dat
printf 'chart a' > up/charts/a.tpc
"$cli" pack -o up/u.vlm --device D --database N --major 1 --minor 1 1=db.bin 20=charts.dat || exit 1

# The card, and the decoy that reading '\' as a separator would reach.
card='back\slash'
mkdir "$card"
mkdir -p back/slash
printf 'keep' > back/slash/keep
like literal-program 0 '^Update Complete$' "$cli" program --card "$card" up/u.vlm
written=$(cd "$card" && find . -type f | sort)
[ "$written" = "./ldr_sys/avtn_db.bin
./sl_tpc/charts/a.tpc
./sl_tpc/sl_tpc.dat" ] || fail "literal-card: the card holds $written"
[ "$(find back | sort)" = "back
back/slash
back/slash/keep" ] && [ "$(cat back/slash/keep)" = keep ] || fail "literal-decoy: written: $(find back)"
expect literal-check 0 'The card holds the update.' '' sh -c '"$0" check --card "$1" up/u.vlm 2>/dev/null' \
  "$cli" "$card"

# check reads the card it is given, not the decoy that holds the update.
mkdir 'c\d'
mkdir -p c/d
"$cli" program --card c/d up/u.vlm >/dev/null 2>&1 || fail "literal-decoy-program: c/d was not programmed"
like literal-check-empty 1 '^c\\d/ldr_sys/avtn_db.bin: missing$' "$cli" check --card 'c\d' up/u.vlm

exit "$failures"
