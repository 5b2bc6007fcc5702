#!/bin/sh
# wine-test runs a program again only where Wine's loader failed after the
# program had ended, or the program never started (it failed with nothing
# on standard output), and passes every other result through unchanged. A
# stand-in wine-run beside a copy of it plays each ending from a script.
# Usage: check-wine-test.sh WINE_TEST
set -u
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/wine-test" && chmod +x "$work/wine-test" || exit 1

# Each run takes the next line of the script: a status and what Wine says;
# an "s" before the status: a run that prints nothing.
cat >"$work/wine-run" <<'STUB'
#!/bin/sh
state=$1
count=$(($(cat "$state/runs" 2>/dev/null || echo 0) + 1))
echo "$count" >"$state/runs"
line=$(sed -n "${count}p" "$state/endings")
status=${line%% *}
case $status in
s*) status=${status#s} ;;
*) echo "run $count" ;;
esac
[ -z "${line#* }" ] || echo "${line#* }" >&2
exit "$status"
STUB
chmod +x "$work/wine-run"

failures=0
# name | endings, one a line | status | runs | what reaches stderr
check() {
	name=$1 endings=$2 status=$3 runs=$4 said=$5
	state=$work/$name
	mkdir "$state"
	printf '%s\n' "$endings" >"$state/endings"
	"$work/wine-test" "$state" program.exe >"$state/out" 2>"$state/err"
	got=$?
	got_runs=$(cat "$state/runs")
	if [ "$got" != "$status" ] || [ "$got_runs" != "$runs" ] ||
	   { [ -n "$said" ] && ! grep -q -- "$said" "$state/err"; }; then
		echo "FAIL $name: status $got (want $status), runs $got_runs (want $runs)"
		sed 's/^/  stderr: /' "$state/err"
		failures=$((failures + 1))
	fi
}

crash="Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!"
check passes "0 " 0 1 ""
check test_fails "1 " 1 1 ""
# A 127 of the program's own, or Wine's words with another status, stand.
check own_127 "127 not found" 127 1 "not found"
check crash_words_with_another_status "1 $crash" 1 1 "Inconsistency"
check loader_fails_then_passes "127 $crash
0 " 0 2 "running it again"
check loader_fails_then_test_fails "127 $crash
1 " 1 2 "Inconsistency"
check loader_fails_twice "127 $crash
127 $crash
0 " 127 2 "Inconsistency"
# A start that Wine lost: a failure with nothing printed.
check start_lost_then_passes "s1 
0 " 0 2 "never started"
check start_lost_then_test_fails "s5 
1 " 1 2 "never started"
check start_lost_twice "s1 
s1 
0 " 1 2 ""
# A run that prints nothing and succeeds, or prints and fails, stands.
check silent_success "s0 " 0 1 ""
check loader_fails_then_start_lost "127 $crash
s1 " 1 2 ""

[ "$failures" -eq 0 ]
