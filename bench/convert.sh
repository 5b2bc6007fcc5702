#!/bin/sh
# Pemberlin --convert against the chain typed by hand, run by hand:
#   bench/convert.sh [BUILD] [ROUNDS]
#
# In a scratch copy of examples/, with the build's programs: `Pemberlin
# --convert sample.asm out.mdl` against `Scasm sample.asm test.bgl -l &&
# Corvane test.bgl out.mdl`, both through sh -c as a terminal runs them,
# alternating which goes first, ROUNDS (21) pairs. Prints the medians of
# wall time and of CPU time (user and system, with everything each waited
# for) and their ratios.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-21}
cmake --build "$build" --target bench_timed Pemberlin Corvane Scasm >/dev/null
timed=$build/bench/bench_timed

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top"/examples/Data.dat "$top"/examples/sample.asm "$work"/
cd "$work"

pemberlin="'$build/Pemberlin' --convert sample.asm out.mdl"
by_hand="'$build/Scasm' sample.asm test.bgl -l && '$build/Corvane' test.bgl out.mdl"
# One of each first, unmeasured: the programs into the page cache.
"$timed" "$pemberlin" >/dev/null
"$timed" "$by_hand" >/dev/null

: >pemberlin.times
: >by_hand.times
i=0
while [ $i -lt "$rounds" ]; do
	# Each goes first every other round, so neither always meets a machine
	# still busy with the other's work.
	if [ $((i % 2)) -eq 0 ]; then
		"$timed" "$pemberlin" >>pemberlin.times
		"$timed" "$by_hand" >>by_hand.times
	else
		"$timed" "$by_hand" >>by_hand.times
		"$timed" "$pemberlin" >>pemberlin.times
	fi
	i=$((i + 1))
done

# Medians, since single runs on a shared machine say little.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
p_wall=$(cut -d' ' -f1 pemberlin.times | median)
p_cpu=$(cut -d' ' -f2 pemberlin.times | median)
h_wall=$(cut -d' ' -f1 by_hand.times | median)
h_cpu=$(cut -d' ' -f2 by_hand.times | median)
printf '%d rounds, medians      wall time   CPU time (user+sys)\n' "$rounds"
printf 'Pemberlin --convert     %7.2f ms   %7.2f ms\n' \
	"$(echo "$p_wall * 1000" | bc -l)" "$(echo "$p_cpu * 1000" | bc -l)"
printf 'Scasm && Corvane        %7.2f ms   %7.2f ms\n' \
	"$(echo "$h_wall * 1000" | bc -l)" "$(echo "$h_cpu * 1000" | bc -l)"
printf 'ratio                   %7.2f      %7.2f\n' \
	"$(echo "$p_wall / $h_wall" | bc -l)" "$(echo "$p_cpu / $h_cpu" | bc -l)"
