#!/usr/bin/env bash
# check-wine-crash.sh WINE-RUN [OPTIONS...] PROGRAM.exe: runs a program that crashes through
# scripts/wine-run and checks what a test run sees of it: the run ends (ctest's timeout bounds
# how soon), by SIGSEGV as a native crash would, and the last line names the program and the fault.
set -u
output=$("$@" 2>&1)
status=$?
program=$(basename "${@: -1}")
if [ "$status" -ne 139 ]; then
    printf '%s\n' "$output"
    echo "check-wine-crash: exit status $status, not 139 (SIGSEGV)"
    exit 1
fi
if [ "$(printf '%s\n' "$output" | tail -n 1)" != "$(printf '%s\n' "$output" | grep -m1 "^wine-run: $program crashed: Unhandled page fault")" ]; then
    printf '%s\n' "$output"
    echo "check-wine-crash: the last line does not name the crash of $program"
    exit 1
fi
printf '%s\n' "$output"
