#!/bin/sh
# Converter speed and memory, run by hand:  bench/converter.sh [BUILD] [ROUNDS]
#
# Wall time against the least work a conversion must do: copy a template of
# the same size into a new file, sync it and move it over the previous output
# (dd bs=1M conv=fsync, then mv). The two run interleaved, round by round, so
# that both see the same machine. Peak memory (maximum resident set) is taken
# for a 1 MiB and a 1 GiB input.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-5}
work=${BENCH_DIR:-$top/bench/out}
mkdir -p "$work"
cd "$work"

mib() { head -c $(($1 * 1024 * 1024)) /dev/urandom >"$2"; }
now() { date +%s.%N; }
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

[ -f Data.dat ] || mib 256 Data.dat
[ -f big.bgl ] || mib 128 big.bgl
[ -f small.bgl ] || mib 1 small.bgl
[ -f huge.bgl ] || mib 1024 huge.bgl

: >times
i=0
run_corvane() {
	sync
	t0=$(now)
	"$build/Corvane" big.bgl out.mdl
	t1=$(now)
	conv=$(echo "$t1 - $t0" | bc -l)
}
run_dd() {
	sync
	t0=$(now)
	dd if=Data.dat of=dd.new bs=1M conv=fsync status=none
	mv dd.new dd.out
	t1=$(now)
	dd=$(echo "$t1 - $t0" | bc -l)
}
while [ $i -lt "$rounds" ]; do
	# Each goes first every other round, so neither always meets a disk
	# still busy with the other's writes.
	if [ $((i % 2)) -eq 0 ]; then
		run_corvane
		run_dd
	else
		run_dd
		run_corvane
	fi
	printf 'round %d: Corvane %.3f s, dd+mv %.3f s\n' $((i + 1)) "$conv" "$dd"
	echo "$conv $dd" >>times
	i=$((i + 1))
done
# Medians, since a single slow sync on a shared disk says little.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
conv=$(cut -d' ' -f1 times | median)
dd=$(cut -d' ' -f2 times | median)
printf 'median wall time: Corvane %.3f s, dd+mv %.3f s, ratio %.2f\n' "$conv" "$dd" "$(echo "$conv / $dd" | bc -l)"

small=$(peak_kib "$build/Corvane" small.bgl out-small.mdl)
huge=$(peak_kib "$build/Corvane" huge.bgl out-huge.mdl)
echo "peak memory: 1 MiB input ${small} KiB, 1 GiB input ${huge} KiB"
rm -f out-small.mdl out-huge.mdl
