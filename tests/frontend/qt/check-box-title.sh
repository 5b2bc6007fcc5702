#!/bin/sh
# The box a failure opens, as a user sees it on a display of its own:
# started by PROGRAM with no fields filled, Convert pressed (Alt+C) opens
# the refusal's box, whose title must be Pemberlin (or TITLE), whatever
# PROGRAM is called or however it came to the window.
# Usage: check-box-title.sh [--title TITLE] PROGRAM...   (each PROGRAM is tried in turn)
set -eu

expected=Pemberlin
if [ "${1:-}" = --title ]; then
	expected=$2
	shift 2
fi

fail() {
	echo "check-box-title: $*" >&2
	exit 1
}

# A wait for something that must come: a bound only so that a hung run
# fails rather than stops the suite.
deadline=$(($(date +%s) + 60))
in_time() {
	[ "$(date +%s)" -lt "$deadline" ]
}

work=$(mktemp -d)
server=
program=
end_all() {
	[ -n "$program" ] && kill "$program" 2>/dev/null
	[ -n "$server" ] && kill "$server" 2>/dev/null
	wait 2>/dev/null
	rm -rf "$work"
}
trap end_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server writes its display's number once it takes clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
read -r number <"$work/display" || true
[ -n "${number:-}" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# Named, the display may still be setting up on a busy machine: it is
# asked until it answers, which it must.
until xdpyinfo >/dev/null 2>&1; do
	in_time || fail "Xvfb on $DISPLAY never answered: $(cat "$work/xvfb.log")"
	kill -0 "$server" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
	sleep 0.1
done

# The id of a shown window of the running program whose type is TYPE
# (_NET_WM_WINDOW_TYPE_NORMAL, _DIALOG), or nothing yet.
window_of_type() {
	for id in $(xdotool search --onlyvisible --pid "$program" --name '' 2>/dev/null); do
		if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "$1"; then
			echo "$id"
			return
		fi
	done
}

await_window() {
	while in_time; do
		id=$(window_of_type "$1")
		[ -n "$id" ] && { echo "$id"; return; }
		sleep 0.1
	done
}

for launcher in "$@"; do
	mkdir -p "$work/folder"
	(cd "$work/folder" && exec "$launcher") >"$work/out" 2>&1 &
	program=$!
	window=$(await_window _NET_WM_WINDOW_TYPE_NORMAL)
	[ -n "$window" ] || fail "$launcher: no window came: $(cat "$work/out")"
	xdotool windowfocus --sync "$window" key alt+c
	box=$(await_window _NET_WM_WINDOW_TYPE_DIALOG)
	[ -n "$box" ] || fail "$launcher: Convert with no source opened no box"
	title=$(xdotool getwindowname "$box")
	[ "$title" = "$expected" ] ||
		fail "$launcher: the box is titled '$title', not '$expected'"
	kill "$program"
	wait "$program" 2>/dev/null || true
	program=
done
