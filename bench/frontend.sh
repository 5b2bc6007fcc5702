#!/bin/sh
# The window's cost while it waits, run by hand:  bench/frontend.sh [BUILD] [ROUNDS]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target bench_frontend_wait >/dev/null
"$build/bench/bench_frontend_wait" "${2:-5}"
