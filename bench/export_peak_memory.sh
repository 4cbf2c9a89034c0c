#!/usr/bin/env bash
# Peak memory and time of exporting the root folder of generated databases with pssdb-export.
# The export streams, so its peak resident set must stay under 64 MB whatever the database's
# size; the 20,000-question export should take under a second.
#
#   bench/export_peak_memory.sh [BIN_DIR] [SIZES...]     (default: build/native/bin 20000 200000)
set -euo pipefail
bin=${1:-build/native/bin}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(20000 200000)
limit_kb=$((64 * 1024))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for n in "${sizes[@]}"; do
    db="$work/pstudy-$n.db"
    "$bin/sqlite2-build" --generate-pstudy "$n" "$db"
    /usr/bin/time -f '%e %M' -o "$work/time" "$bin/pssdb-export" "$db" 0 "$work/root.pssdb7x"
    read -r seconds peak_kb < "$work/time"
    printf '%7d questions: database %6d KB, document %6d KB, %5.2f s, peak %6d KB\n' \
        "$n" $(( $(stat -c %s "$db") / 1024 )) $(( $(stat -c %s "$work/root.pssdb7x") / 1024 )) \
        "$seconds" "$peak_kb"
    if [ "$peak_kb" -ge "$limit_kb" ]; then
        echo "peak memory over 64 MB for $n questions" >&2
        status=1
    fi
    rm -f "$db" "$work/root.pssdb7x"
done
exit $status
