#!/bin/sh
# A window made in a prefix's very first server session: the first boot
# must leave no desktop behind that is bound to a display there is none of.
# Usage: fresh-prefix.sh WINE_RUN WINDOW_TESTS_EXE
set -u
wine_run=$1
tests=$2
state=$(mktemp -d "${TMPDIR:-/tmp}/fresh-prefix-XXXXXX") || exit 1
trap '"$wine_run" "$state" --stop; rm -rf "$state"' EXIT
"$wine_run" "$state" "$tests" --gtest_filter=Window_Test.OpensWhereDesignedWithItsCaptionResizable
