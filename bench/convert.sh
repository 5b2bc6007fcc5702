#!/bin/sh
# Pemberlin --convert against the chain typed by hand, run by hand:
#   bench/convert.sh [BUILD] [ROUNDS]
#
# In a scratch copy of examples/, with the build's programs: `Pemberlin
# --convert sample.asm out.mdl` against `Scasm sample.asm test.bgl -l &&
# Corvane test.bgl out.mdl`, both through sh -c as a terminal runs them,
# ROUNDS (21) rounds, each starting with the next of them in turn. A third
# line runs the chain after `Pemberlin --version`, which only starts and
# ends: the least Pemberlin can cost, whatever it does. Prints the medians
# of wall time and of CPU time (user and system, of everything each
# started) and their ratios to the chain's.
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
floor="'$build/Pemberlin' --version && $by_hand"
names="pemberlin by_hand floor"
command_of() {
	case $1 in
	pemberlin) echo "$pemberlin" ;;
	by_hand) echo "$by_hand" ;;
	floor) echo "$floor" ;;
	esac
}
# One of each first, unmeasured: the programs into the page cache.
for name in $names; do
	"$timed" "$(command_of "$name")" >/dev/null
	: >"$name.times"
done

i=0
while [ $i -lt "$rounds" ]; do
	# Each goes first in turn, so none always meets a machine still busy
	# with another's work.
	for turn in 0 1 2; do
		name=$(echo $names | cut -d' ' -f$(((i + turn) % 3 + 1)))
		"$timed" "$(command_of "$name")" >>"$name.times"
	done
	i=$((i + 1))
done

# Medians, since single runs on a shared machine say little.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
h_wall=$(cut -d' ' -f1 by_hand.times | median)
h_cpu=$(cut -d' ' -f2 by_hand.times | median)
printf '%d rounds, medians                   wall time   CPU time   ratios to the chain\n' "$rounds"
show() {
	wall=$(cut -d' ' -f1 "$2.times" | median)
	cpu=$(cut -d' ' -f2 "$2.times" | median)
	printf '%-36s %7.2f ms  %7.2f ms   %5.2f  %5.2f\n' "$1" \
		"$(echo "$wall * 1000" | bc -l)" "$(echo "$cpu * 1000" | bc -l)" \
		"$(echo "$wall / $h_wall" | bc -l)" "$(echo "$cpu / $h_cpu" | bc -l)"
}
show 'Scasm && Corvane (the chain)' by_hand
show 'Pemberlin --convert' pemberlin
show 'Pemberlin --version && the chain' floor
