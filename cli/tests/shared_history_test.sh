#!/bin/sh
# Records reach a shared history, a real PostgreSQL server that this test
# starts itself (initdb in its folder, as nobody when run as root, reached
# through its socket only), exactly once: after a transfer, again after the
# server was down and came back, and with history --push; a server that
# does not answer delays a transfer by at most five seconds and fails
# nothing; a connection with a password is refused.
#   shared_history_test.sh PATH_TO_VELMORA_CLI
cli=$1
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"

programs=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$programs" ] || [ ! -x "$programs/initdb" ]; then
  skip shared "the PostgreSQL server is not installed (scripts/setup.sh installs it)"
  exit "$failures"
fi
as=""
if [ "$(id -u)" -eq 0 ]; then as="runuser -u nobody --"; fi
mkdir pg && chmod 755 "$work"
[ -z "$as" ] || chown nobody pg
$as "$programs/initdb" -D "$work/pg/data" -A trust -U velmora --no-sync -E UTF8 --locale=C >/dev/null 2>&1 ||
  { fail "initdb"; exit "$failures"; }
server=""
start() {
  $as "$programs/postgres" -D "$work/pg/data" -k "$work/pg" -c listen_addresses= -p 5432 -F >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 200); do
    "$programs/pg_isready" -q -h "$work/pg" && return 0
    sleep 0.05
  done
  fail "the server did not start"
  return 1
}
stop() {
  $as "$programs/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null 2>&1
  wait "$server"
  server=""
}
finish() {
  [ -z "$server" ] || stop
  [ -z "${silent:-}" ] || kill "$silent" 2>/dev/null
}
rows() { "$cli" history --shared | wc -l; }

head -c 300000 /dev/urandom > nav.bin
"$cli" pack -o u.vlm --device "Skyline 400" --database "North Atlantic" --major 26 --minor 12 1=nav.bin >/dev/null || exit 1
export VELMORA_SHARED_HISTORY="host=$work/pg port=5432 user=velmora dbname=postgres"
start || exit "$failures"

mkdir c1 c2 c3 c4 c5
expect sent 0 'Update Complete
The update was successful.' '' sh -c '"$0" program --card c1 u.vlm 2>/dev/null' "$cli"
[ "$(rows)" = 1 ] || fail "sent: $(rows) rows"
like listed 0 "	complete (verified)	North Atlantic 2612	$work/c1" "$cli" history --shared

# Down: the transfer is as it would be, and its record waits.
stop
like down 0 '^velmora-cli: The records wait to be sent to the shared history: ' "$cli" program --card c2 u.vlm
start || exit "$failures"
# Back: the next transfer sends both, and nothing goes twice.
"$cli" program --card c3 u.vlm >/dev/null 2>&1 || fail "back: exit $?"
[ "$(rows)" = 3 ] || fail "back: $(rows) rows"
expect pushed 0 '0 records sent to the shared history' '' "$cli" history --push
stop
"$cli" program --card c4 u.vlm >/dev/null 2>&1
start || exit "$failures"
expect pushed-later 0 '1 record sent to the shared history' '' "$cli" history --push
[ "$(rows)" = 4 ] || fail "pushed-later: $(rows) rows"

# A password is never taken from the connection.
like password 0 'Keep the password in ~/.pgpass' env VELMORA_SHARED_HISTORY="$VELMORA_SHARED_HISTORY password=secret" \
  "$cli" program --card c5 u.vlm

# A server that takes the connection and never answers: five seconds, and
# the card's outcome stands.
mkdir mute
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1] + "/.s.PGSQL.5432")
s.listen(8)
held = []
while True:
    held.append(s.accept()[0])
' "$work/mute" &
silent=$!
for _ in $(seq 100); do [ -S mute/.s.PGSQL.5432 ] && break; sleep 0.05; done
mkdir c6
begun=$(date +%s)
env VELMORA_SHARED_HISTORY="host=$work/mute port=5432 user=velmora dbname=postgres" "$cli" program --json --card c6 u.vlm > out.json 2>/dev/null
got=$?
took=$(($(date +%s) - begun))
[ "$got" -eq 0 ] || fail "mute: exit $got"
[ "$took" -le 8 ] || fail "mute: $took s"
python3 - <<'PY' || fail "mute: $(cat out.json)"
import json
lines = [json.loads(line) for line in open("out.json")]
assert lines[-1]["type"] == "end" and lines[-1]["outcome"] == "ok", lines[-1]
assert lines[-2] == {"type": "history", "card": None, "error": "The records wait to be sent to the shared history: the server did not answer within 5 s"}, lines[-2]
PY
echo "ok   mute ($took s)"

exit "$failures"
