#!/usr/bin/env bash
# check-wine-crash.sh WINE-RUN [OPTIONS...] PROGRAM.exe: runs a program that crashes through
# scripts/wine-run and checks what a test run sees of it: the run ends (ctest's timeout bounds
# how soon), by SIGSEGV as a native crash would, with a line that names the program and the fault.
# (Wine's own processes may add lines of theirs after it, such as one about the display going away.)
set -u
output=$("$@" 2>&1)
status=$?
program=$(basename "${@: -1}")
if [ "$status" -ne 139 ]; then
    printf '%s\n' "$output"
    echo "check-wine-crash: exit status $status, not 139 (SIGSEGV)"
    exit 1
fi
if ! printf '%s\n' "$output" | grep -q "^wine-run: $program crashed: Unhandled page fault"; then
    printf '%s\n' "$output"
    echo "check-wine-crash: no line names the crash of $program"
    exit 1
fi
printf '%s\n' "$output"
