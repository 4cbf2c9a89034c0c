#!/usr/bin/env bash
# Peak memory and time of the repaired copy (sqlite2-dump --sqlite2) and of the export from it
# (pssdb-export --rescue) on generated databases, sound and with one page in the middle
# overwritten. The builder writes the copy as the rows are read, so the repair's peak should stay
# flat as the file grows: this script shows whether it does.
#
#   bench/repair_peak_memory.sh [BIN_DIR] [SIZES...]     (default: build/native/bin 20000 100000)
set -euo pipefail
bin=${1:-build/native/bin}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(20000 100000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # label, command...
    local label=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" 2>/dev/null || true
    # A command that exits with 1 (something lost) makes time write a line of its own first.
    read -r seconds peak_kb < <(tail -n 1 "$work/time")
    printf '  %-34s %6.2f s, peak %7d KB\n' "$label" "$seconds" "$peak_kb"
}

for n in "${sizes[@]}"; do
    db="$work/pstudy-$n.db"
    "$bin/sqlite2-build" --generate-pstudy "$n" "$db"
    pages=$(( $(stat -c %s "$db") / 1024 ))
    cp "$db" "$work/damaged.db"
    head -c 1024 /dev/urandom | dd of="$work/damaged.db" bs=1024 seek=$((pages / 2)) conv=notrunc status=none
    printf '%7d questions, database %6d KB:\n' "$n" $(( $(stat -c %s "$db") / 1024 ))
    for which in "$db" "$work/damaged.db"; do
        kind=sound
        [ "$which" = "$work/damaged.db" ] && kind=damaged
        rm -f "$work/copy.db"
        measure "sqlite2-dump --sqlite2 ($kind)" "$bin/sqlite2-dump" --sqlite2 "$which" "$work/copy.db"
        measure "pssdb-export --rescue ($kind)" "$bin/pssdb-export" --rescue "$which" 0 "$work/root.pssdb7x"
    done
    measure "pssdb-export (sound, for scale)" "$bin/pssdb-export" "$db" 0 "$work/root.pssdb7x"
    rm -f "$db" "$work/damaged.db" "$work/copy.db" "$work/root.pssdb7x"
done
