#!/bin/sh
# Time and peak memory to refuse a 200 MB hostile file of each format the app reads. The files
# are made in a temporary folder and removed afterwards.
# Usage: bench/hostile-files.sh [BUILD_DIR]
set -eu
build=${1:-build}
check="$build/bench/hostile_file_check"
[ -x "$check" ] || { echo "build $check first (cmake --build $build --target hostile_file_check)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
size=$((200 * 1024 * 1024))

brackets() { head -c "$size" /dev/zero | tr '\0' '['; }
brackets > "$dir/defaults.json"
cp "$dir/defaults.json" "$dir/strings.json"
cp "$dir/defaults.json" "$dir/world.json"
{ echo '{"format":"vantri-session","version":1}'; brackets; } > "$dir/session.jsonl"
# Many short lines instead of one long one: each line is refused on its own merits.
{ echo '{"format":"vantri-session","version":1}'; head -c "$size" /dev/zero | tr '\0' '[' | fold -w 1000; } > "$dir/session-lines.jsonl"

for f in defaults:defaults.json strings:strings.json world:world.json session:session.jsonl \
         session:session-lines.jsonl; do
    kind=${f%%:*}
    file=$dir/${f#*:}
    /usr/bin/time -f "%e s %M KB" -o "$dir/time" "$check" "$kind" "$file" 2> "$dir/err" || true
    printf '%-22s %s   %s\n' "${f#*:}" "$(tail -n 1 "$dir/time")" "$(head -c 160 "$dir/err")"
done
