#!/usr/bin/env bash
# Long texts through sqlite2-dump --sqlite3 into SQLite 3: a text of 10,000 CR LF line breaks and
# one of 100 KB of control characters (ROWS rows of each), dumped, then loaded by the sqlite3 shell
# and by Python's executescript. Prints the script's size, the dump's and each load's time, and
# fails unless every loader took every row back unchanged.
#
#   bench/dump_long_texts.sh [BIN_DIR] [ROWS]     (default: build/native/bin 20)
set -euo pipefail
bin=${1:-build/native/bin}
rows=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/build.sql" "$rows" <<'PY'
import sys
path, rows = sys.argv[1], int(sys.argv[2])
breaks = "line\r\n" * 10000
controls = "".join(chr(c) for c in list(range(1, 9)) + list(range(11, 32)) + [127])
controls = (controls * (100 * 1024 // len(controls) + 1))[:100 * 1024]
with open(path, "w", encoding="utf-8", newline="") as f:
    f.write("CREATE TABLE t(kind TEXT, v TEXT);\n")
    for i in range(rows):
        f.write("INSERT INTO t VALUES('breaks', '%s');\n" % breaks)
        f.write("INSERT INTO t VALUES('controls', '%s');\n" % controls)
PY
"$bin/sqlite2-build" "$work/long.db" < "$work/build.sql"

start=$(date +%s.%N)
"$bin/sqlite2-dump" --sqlite3 "$work/long.db" > "$work/dump.sql" 2>/dev/null
end=$(date +%s.%N)
printf 'rows %d: database %d KB, script %d KB, dump %.2f s\n' $((2 * rows)) \
    $(( $(stat -c %s "$work/long.db") / 1024 )) $(( $(stat -c %s "$work/dump.sql") / 1024 )) \
    "$(awk "BEGIN { print $end - $start }")"

check='SELECT count(*), sum(length(v)), sum(v = (SELECT v FROM t AS f WHERE f.kind = t.kind AND f.rowid <= 2)) FROM t'
expect="$((2 * rows))|$(( rows * (60000 + 100 * 1024) ))|$((2 * rows))"
status=0
for loader in shell python; do
    rm -f "$work/loaded.db"
    start=$(date +%s.%N)
    if [ $loader = shell ]; then
        sqlite3 -bail "$work/loaded.db" < "$work/dump.sql"
    else
        python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript(open(sys.argv[2], encoding="utf-8").read())
db.commit()' "$work/loaded.db" "$work/dump.sql"
    fi
    end=$(date +%s.%N)
    got=$(sqlite3 "$work/loaded.db" "$check")
    printf '%-7s load %.2f s: %s\n' "$loader" "$(awk "BEGIN { print $end - $start }")" "$got"
    if [ "$got" != "$expect" ]; then
        echo "$loader did not load every row back (expected $expect)" >&2
        status=1
    fi
done
exit $status
