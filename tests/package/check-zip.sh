#!/bin/sh
# Lists the Windows zip against what it must hold, reads its texts as
# Notepad would show them, then unpacks it and converts the sample with what
# it holds, as a Windows user would, under Wine.
# Usage: check-zip.sh CMAKE ZIP EXAMPLES_FOLDER REFERENCE_CORVANE STAND_IN_SCASM WINE_RUN WINE_STATE ENTRY...
set -eu
cmake=$1
zip=$2
examples=$3
reference=$4
scasm=$5
wine_run=$6
wine_state=$7
shift 7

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

# Notepad wants CR LF at every line's end. Each text is its source with
# those line ends, where the build fills nothing in; the licence is the one
# at the top of the sources.
while IFS='|' read -r text source; do
	[ -s "$folder/$text" ] || fail "$text is empty"
	awk '!/\r$/ { print FILENAME ":" FNR ": no CR LF"; bad = 1 } END { exit bad }' \
		"$folder/$text" >&2 || fail "$text has lines without CR LF"
	if [ -n "$source" ]; then
		tr -d '\r' < "$folder/$text" | cmp -s - "$source" ||
			fail "$text is not $source with CR LF line ends"
	fi
done <<EOF
README.txt|
sample.asm|$examples/sample.asm
LICENSE.txt|$examples/../LICENSE
EOF

# README.txt is for someone who has never used a terminal: plain text that
# any Notepad shows alike, with nothing of Markdown or of building.
LC_ALL=C grep -n '[^[:print:][:space:]]' "$folder/README.txt" >&2 &&
	fail "README.txt holds characters beyond ASCII"
plain=$(tr -d '\r' < "$folder/README.txt")
while IFS='|' read -r what pattern; do
	if printf '%s\n' "$plain" | grep -nE -- "$pattern" >&2; then
		fail "README.txt has $what"
	fi
done <<'EOF'
a Markdown heading|^#
an underlined heading|^(=+|-{3,})$
a code span or block|`
emphasis|\*\*|__
a link or an image|\]\(
a table|^[|]
a placeholder left unfilled|@[A-Za-z_]+@
a word of building|\<(make (run|test|install|windows|package)|cmake|apt|apt-get|dpkg|Debian|compiler?)\>
EOF

# The sample is what its source assembles to, CR LF line ends and all.
(cd "$folder" && "$wine_run" "$wine_state" "$scasm" sample.asm assembled.bgl >/dev/null) ||
	fail "the stand-in cannot assemble the zip's sample.asm"
cmp "$folder/assembled.bgl" "$folder/sample.bgl" ||
	fail "the zip's sample.bgl is not what its sample.asm assembles to"

# In the unpacked folder, with its own template and sample, as a user
# converts from a command prompt.
(cd "$folder" && "$wine_run" "$wine_state" "$folder/Corvane.exe" sample.bgl sample.mdl) ||
	fail "the zip's Corvane.exe failed"
mkdir "$work/reference"
cp "$examples/Data.dat" "$examples/sample.bgl" "$work/reference/"
(cd "$work/reference" && "$wine_run" "$wine_state" "$reference" sample.bgl reference.mdl) ||
	fail "the built Corvane.exe failed"
cmp "$folder/sample.mdl" "$work/reference/reference.mdl" ||
	fail "the zip's Corvane.exe wrote another MDL than the built one"
# The whole chain as the README has it, `pemberlin -c sample.asm sample.mdl`
# at a prompt: the console program, with an assembler put beside it.
cp "$scasm" "$folder/Scasm.exe"
(cd "$folder" && "$wine_run" "$wine_state" "$folder/Pemberlin.com" -c sample.asm chain.mdl >/dev/null) ||
	fail "the zip's Pemberlin.com failed"
cmp "$folder/chain.mdl" "$work/reference/reference.mdl" ||
	fail "the zip's Pemberlin.com wrote another MDL than the built Corvane.exe"
echo "check-zip: $(basename "$zip") holds $# files, its texts read in Notepad and it converts the sample"
