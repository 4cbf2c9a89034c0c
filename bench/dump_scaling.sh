#!/usr/bin/env bash
# Peak memory and time of sqlite2-dump, both ways, on generated databases of growing size. The
# dumps stream (one row and one path through a tree at a time), so the peak resident set must stay
# flat, under 32 MB whatever the database's size, while the time grows with the rows.
#
#   bench/dump_scaling.sh [BIN_DIR] [SIZES...]     (default: build/native/bin 20000 100000)
set -euo pipefail
bin=${1:-build/native/bin}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(20000 100000)
limit_kb=$((32 * 1024))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for n in "${sizes[@]}"; do
    db="$work/pstudy-$n.db"
    "$bin/sqlite2-build" --generate-pstudy "$n" "$db"
    for mode in plain --sqlite3; do
        args=("$db")
        [ "$mode" = --sqlite3 ] && args=(--sqlite3 "$db")
        /usr/bin/time -f '%e %M' -o "$work/time" "$bin/sqlite2-dump" "${args[@]}" >"$work/dump.sql" 2>/dev/null
        read -r seconds peak_kb < "$work/time"
        printf '%7d questions, %-9s: database %7d KB, script %7d KB, %6.2f s, peak %6d KB\n' \
            "$n" "$mode" $(( $(stat -c %s "$db") / 1024 )) $(( $(stat -c %s "$work/dump.sql") / 1024 )) \
            "$seconds" "$peak_kb"
        if [ "$peak_kb" -ge "$limit_kb" ]; then
            echo "peak memory over 32 MB for $n questions ($mode)" >&2
            status=1
        fi
    done
    rm -f "$db" "$work/dump.sql"
done
exit $status
