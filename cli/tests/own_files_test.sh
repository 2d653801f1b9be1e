#!/bin/sh
# velmora-cli when its own files are not files: a settings file that is a
# FIFO, a link to an endless device or a folder is a damaged one, and the
# defaults are used; a Debug.txt that is a FIFO or a link takes no trace.
# Nothing hangs (each run has 20 s) or grows (1 GiB of address space).
#   own_files_test.sh PATH_TO_VELMORA_CLI
cli=$1
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"

# A program built with AddressSanitizer reserves terabytes of address space
# for itself: it runs with the time limit alone.
limit=1048576
readelf -d "$cli" | grep -q 'libasan' && limit=unlimited
bounded() {
  (ulimit -v "$limit" && exec timeout 20 "$@")
}

printf 'navigation data' > nav.bin
"$cli" pack -o update.vlm --device "Skyline 400" --database "North Atlantic" --major 8 --minor 13 1=nav.bin || exit 1
info=$("$cli" info update.vlm) || exit 1
settings=$XDG_CONFIG_HOME/Telvan/user.reg
rm -f "$settings"
mkfifo "$settings"
expect settings-fifo 0 "$info" '' bounded "$cli" info update.vlm
[ -p "$settings" ] || fail "settings-fifo-kept: the FIFO was replaced"
rm "$settings"
ln -s /dev/zero "$settings"
expect settings-endless 0 "$info" '' bounded "$cli" info update.vlm
[ "$(readlink "$settings")" = /dev/zero ] || fail "settings-endless-kept: the link was replaced"
rm "$settings"
mkdir "$settings"
expect settings-folder 0 "$info" '' bounded "$cli" info update.vlm
rmdir "$settings"

# With the trace on, a file that cannot be opened writes its trace lines.
printf 'Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Telvan\\Velmora\\Settings]\n"ShowDebug"=hex:01\n' \
  > "$settings"
missing='Unable to open the input file, please check the file and try again.'
mkfifo Debug.txt
expect trace-fifo 1 '' "$missing" bounded "$cli" info missing.vlm
[ -p Debug.txt ] || fail "trace-fifo-kept: the FIFO was replaced"
rm Debug.txt
printf 'kept' > kept.txt
ln -s kept.txt Debug.txt
expect trace-link 1 '' "$missing" bounded "$cli" info missing.vlm
[ "$(cat kept.txt)" = kept ] && [ -L Debug.txt ] || fail "trace-link-kept: written through the link"
rm Debug.txt
expect trace-file 1 '' "$missing" bounded "$cli" info missing.vlm
grep -q "Error: .* missing.vlm$" Debug.txt || fail "trace-file: no trace in Debug.txt: $(cat Debug.txt)"

exit "$failures"
