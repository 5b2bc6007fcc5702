#!/bin/sh
# Lists the Windows zip against what it must hold, then unpacks it and
# converts the example with what it holds, as a Windows user would, under
# Wine.
# Usage: check-zip.sh CMAKE ZIP EXAMPLES_FOLDER REFERENCE_CORVANE WINE_RUN WINE_STATE ENTRY...
set -eu
cmake=$1
zip=$2
examples=$3
reference=$4
wine_run=$5
wine_state=$6
shift 6

fail() {
	echo "check-zip: $*" >&2
	exit 1
}

[ -f "$zip" ] || fail "$zip was not made"

expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
# Folders show by what is in them.
listed=$("$cmake" -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
# The stand-in would be found before a real assembler beside the programs.
if echo "$listed" | grep -qi 'scasm'; then
	fail "the stand-in assembler is in the zip: $listed"
fi
[ "$listed" = "$expected" ] ||
	fail "the zip holds
$listed
instead of
$expected"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$cmake" -E tar xf "$zip") || fail "cannot unpack $zip"
folder=$work/$(basename "$zip" .zip)

# In the unpacked folder, with its own template, as a user converts.
cp "$examples/sample.bgl" "$folder/"
(cd "$folder" && "$wine_run" "$wine_state" "$folder/Corvane.exe" sample.bgl packaged.mdl) ||
	fail "the zip's Corvane.exe failed"
mkdir "$work/reference"
cp "$examples/Data.dat" "$examples/sample.bgl" "$work/reference/"
(cd "$work/reference" && "$wine_run" "$wine_state" "$reference" sample.bgl reference.mdl) ||
	fail "the built Corvane.exe failed"
cmp "$folder/packaged.mdl" "$work/reference/reference.mdl" ||
	fail "the zip's Corvane.exe wrote another MDL than the built one"
echo "check-zip: $(basename "$zip") holds $# files and converts the example"
