#!/bin/sh
# Unpacks the Debian package and converts the example with what it holds,
# as a user who installed it would.
# Usage: check-deb.sh PACKAGE_FOLDER EXAMPLES_FOLDER REFERENCE_CORVANE
set -eu
packages=$1
examples=$2
reference=$3

fail() {
	echo "check-deb: $*" >&2
	exit 1
}

set -- "$packages"/corvane_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one corvane_*.deb in $packages, found: $*"
deb=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
root=$work/root

for f in usr/bin/Corvane usr/bin/Pemberlin usr/share/pemberlin/Data.dat \
	usr/share/applications/pemberlin.desktop \
	usr/share/icons/hicolor/16x16/apps/pemberlin.png \
	usr/share/icons/hicolor/32x32/apps/pemberlin.png \
	usr/share/icons/hicolor/scalable/apps/pemberlin.svg \
	usr/share/man/man1/corvane.1.gz usr/share/man/man1/pemberlin.1.gz \
	usr/share/doc/corvane/copyright usr/share/doc/corvane/LICENSE; do
	[ -f "$root/$f" ] || fail "$f is missing from the package"
done
# The stand-in would shadow a real assembler on PATH.
if find "$root" -iname 'scasm*' | grep -q .; then
	fail "the stand-in assembler is in the package"
fi
for program in Corvane Pemberlin; do
	file "$root/usr/bin/$program" | grep -q ', stripped' ||
		fail "usr/bin/$program is not stripped"
done

depends=$(dpkg-deb -f "$deb" Depends)
for want in fonts-liberation2 libc6 libstdc++6 libqt6widgets6; do
	echo "$depends" | grep -q "$want" || fail "Depends lacks $want: $depends"
done

# The template comes from the package, the BGL from the examples.
mkdir "$work/run"
cp "$root/usr/share/pemberlin/Data.dat" "$work/run/"
cp "$examples/sample.bgl" "$work/run/"
(cd "$work/run" && "$root/usr/bin/Corvane" sample.bgl packaged.mdl) ||
	fail "the packaged Corvane failed"
cp "$examples/Data.dat" "$work/run/Data.dat"
(cd "$work/run" && "$reference" sample.bgl reference.mdl) ||
	fail "the built Corvane failed"
cmp "$work/run/packaged.mdl" "$work/run/reference.mdl" ||
	fail "the packaged Corvane wrote another MDL than the built one"
echo "check-deb: $(basename "$deb") converts the example; Depends: $depends"
