#!/bin/sh
# Unpacks the Debian package and converts the example with what it holds,
# as a user who installed it would: by the man page's example, with the
# installed paths. Then has lintian look at the package.
# Usage: check-deb.sh PACKAGE_FOLDER EXAMPLES_FOLDER REFERENCE_CORVANE STAND_IN_SCASM
set -eu
packages=$1
examples=$2
reference=$3
scasm=$4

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

for f in usr/bin/Corvane usr/bin/Pemberlin usr/libexec/pemberlin/pemberlin-window \
	usr/share/pemberlin/Data.dat \
	usr/share/applications/pemberlin.desktop \
	usr/share/icons/hicolor/16x16/apps/pemberlin.png \
	usr/share/icons/hicolor/32x32/apps/pemberlin.png \
	usr/share/icons/hicolor/scalable/apps/pemberlin.svg \
	usr/share/man/man1/corvane.1.gz usr/share/man/man1/pemberlin.1.gz \
	usr/share/doc/corvane/copyright usr/share/doc/corvane/LICENSE \
	usr/share/doc/corvane/changelog.gz \
	usr/share/doc/corvane/examples/sample.asm usr/share/doc/corvane/examples/sample.bgl; do
	[ -f "$root/$f" ] || fail "$f is missing from the package"
done
# Commands are typed in lower case, and man finds a page by either name.
for link in usr/bin/corvane=Corvane usr/bin/pemberlin=Pemberlin \
	usr/share/man/man1/Corvane.1.gz=corvane.1.gz \
	usr/share/man/man1/Pemberlin.1.gz=pemberlin.1.gz; do
	path=${link%%=*}
	target=${link#*=}
	[ -L "$root/$path" ] && [ "$(readlink "$root/$path")" = "$target" ] ||
		fail "$path is not a link to $target"
done
# The stand-in would shadow a real assembler on PATH.
if find "$root" -iname 'scasm*' | grep -q .; then
	fail "the stand-in assembler is in the package"
fi
for program in bin/Corvane bin/Pemberlin libexec/pemberlin/pemberlin-window; do
	file "$root/usr/$program" | grep -q ', stripped' ||
		fail "usr/$program is not stripped"
done
# The command loads no window library; the window program it becomes
# for a window does.
readelf -d "$root/usr/bin/Pemberlin" | grep NEEDED | grep -q libQt &&
	fail "usr/bin/Pemberlin needs a window library"
readelf -d "$root/usr/libexec/pemberlin/pemberlin-window" | grep NEEDED | grep -q libQt ||
	fail "usr/libexec/pemberlin/pemberlin-window needs no window library"

# The installed command finds the window program in its private folder
# and becomes it: the same process, offscreen, until it is ended.
mkdir "$work/window"
(cd "$work/window" && exec env QT_QPA_PLATFORM=offscreen "$root/usr/bin/pemberlin" \
	>"$work/window.out" 2>&1) &
window=$!
became=
tries=0
while [ $tries -lt 300 ]; do
	became=$(readlink "/proc/$window/exe" || true)
	case $became in
	*/pemberlin-window) break ;;
	esac
	# Ended by itself: it said why.
	kill -0 "$window" 2>/dev/null || break
	sleep 0.1
	tries=$((tries + 1))
done
kill "$window" 2>/dev/null || true
wait "$window" || true
[ "$became" = "$root/usr/libexec/pemberlin/pemberlin-window" ] ||
	fail "the installed pemberlin did not become its window program (it ran $became):
$(cat "$work/window.out")"

depends=$(dpkg-deb -f "$deb" Depends)
for want in fonts-liberation2 libc6 libstdc++6 libqt6widgets6; do
	echo "$depends" | grep -q "$want" || fail "Depends lacks $want: $depends"
done

# Every installed file the man pages name is in the package.
for page in corvane pemberlin; do
	for f in $(zcat "$root/usr/share/man/man1/$page.1.gz" | grep -o '/usr/share/[^ ;]*' | sed 's/[.,]$//'); do
		[ -e "$root$f" ] || fail "$page(1) names $f, which is not in the package"
	done
done

# The shipped sample is what its source assembles to.
mkdir "$work/assembled"
(cd "$work/assembled" && "$scasm" "$root/usr/share/doc/corvane/examples/sample.asm" sample.bgl >/dev/null) ||
	fail "the stand-in cannot assemble the packaged sample.asm"
cmp "$work/assembled/sample.bgl" "$root/usr/share/doc/corvane/examples/sample.bgl" ||
	fail "the packaged sample.bgl is not what its sample.asm assembles to"

# corvane(1)'s first example, run as printed in an empty folder, with the
# package's files where the example says they are installed.
example=$(zcat "$root/usr/share/man/man1/corvane.1.gz" |
	awk '/^\.EE/ { exit } shown { print } /^\.EX/ { shown = 1 }' |
	sed -e 's/\\-/-/g' -e "s|/usr/|$root/usr/|g")
[ -n "$example" ] || fail "corvane(1) has no example"
mkdir "$work/run"
printf '%s\n' "$example" > "$work/example.sh"
(cd "$work/run" && PATH="$root/usr/bin:$PATH" sh -e "$work/example.sh") ||
	fail "corvane(1)'s example failed:
$example"
[ -f "$work/run/sample.mdl" ] || fail "corvane(1)'s example wrote no sample.mdl"
mkdir "$work/reference"
cp "$examples/Data.dat" "$examples/sample.bgl" "$work/reference/"
(cd "$work/reference" && "$reference" sample.bgl sample.mdl) ||
	fail "the built Corvane failed"
cmp "$work/run/sample.mdl" "$work/reference/sample.mdl" ||
	fail "the packaged Corvane wrote another MDL than the built one"

# Errors fail; warnings and notes are shown.
lintian --fail-on error "$deb" || fail "lintian found errors in $(basename "$deb")"
echo "check-deb: $(basename "$deb") converts the example; Depends: $depends"
