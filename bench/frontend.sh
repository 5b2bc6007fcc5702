#!/bin/sh
# The window's cost while it waits, and Pemberlin --convert's beside it,
# run by hand:  bench/frontend.sh [BUILD] [ROUNDS]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target bench_frontend_wait bench_console_wait >/dev/null
"$build/bench/bench_frontend_wait" "${2:-5}"
"$build/bench/bench_console_wait" "${2:-5}"
