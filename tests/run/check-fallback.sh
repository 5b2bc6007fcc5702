#!/bin/sh
# `make run` without a display it can use converts the sample with
# `Pemberlin --convert`, whether the display is missing or does not answer:
# it writes the MDL the chain by hand writes, and leaves the assembler's log
# but not its BGL in the folder, as Pemberlin does.
# Usage: check-fallback.sh RUN_EXAMPLE BUILD_FOLDER EXAMPLES_FOLDER
set -eu
run_example=$1
build=$2
examples=$3

fail() {
	echo "check-fallback: $*" >&2
	exit 1
}

# A display number nobody serves here.
free_display() {
	n=90
	while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
		n=$((n + 1))
	done
	echo ":$n"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The MDL every case must write, from the assembler and the converter run
# by hand.
mkdir "$work/by-hand"
cp "$examples/sample.asm" "$examples/Data.dat" "$work/by-hand/"
(cd "$work/by-hand" && "$build/Scasm" sample.asm test.bgl -l && "$build/Corvane" test.bgl sample.mdl) ||
	fail "the chain by hand failed"
left="Data.dat Scaerror.log sample.asm sample.mdl"

check() {
	name=$1
	expected=$2
	shift 2
	folder=$work/$name
	mkdir "$folder"
	cp "$examples/sample.asm" "$examples/Data.dat" "$folder/"
	output=$(env -u WAYLAND_DISPLAY -u DISPLAY "$@" "$run_example" "$build" "$folder" 2>&1) ||
		fail "$name: run-example failed: $output"
	echo "$output" | grep -q "$expected" || fail "$name: no \"$expected\" in: $output"
	[ -s "$folder/sample.mdl" ] || fail "$name: no sample.mdl written: $output"
	cmp -s "$folder/sample.mdl" "$work/by-hand/sample.mdl" ||
		fail "$name: sample.mdl is not the MDL the chain by hand writes"
	found=$(cd "$folder" && LC_ALL=C ls -A | tr '\n' ' ')
	[ "$found" = "$left " ] || fail "$name: the folder holds $found instead of $left"
}

check no-display "there is no display here"
check silent-x "does not answer" DISPLAY="$(free_display)"
check silent-wayland "does not answer" WAYLAND_DISPLAY=nobody-serves-this XDG_RUNTIME_DIR="$work"
echo "check-fallback: every case fell back"
