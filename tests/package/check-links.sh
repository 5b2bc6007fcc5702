#!/bin/sh
# Every relative link in the given Markdown files leads to a file that
# exists, and every #part of a link into a Markdown file to a heading there,
# named as GitHub names it. Links to sites and links in code are left alone.
# Prints FILE:LINE: TARGET for each broken link.
# Usage: check-links.sh FILE.md...
set -eu
export LC_ALL=C

# FILE<tab>LINE<tab>TARGET for each link: inline links and images, and
# reference definitions; fenced and indented code and code spans skipped.
links() {
	awk '
	/^[ \t]*```/ { fenced = !fenced; next }
	fenced || /^(    |\t)/ { next }
	{
		line = $0
		gsub(/`[^`]*`/, "", line)
		if (match(line, /^ ? ? ?\[[^]]+\]:[ \t]*/)) {
			target = substr(line, RLENGTH + 1)
			sub(/[ \t].*/, "", target)
			print FILENAME "\t" FNR "\t" target
			next
		}
		while (match(line, /\]\([^)]*\)/)) {
			target = substr(line, RSTART + 2, RLENGTH - 3)
			line = substr(line, RSTART + RLENGTH)
			sub(/^[ \t]*</, "", target)
			sub(/>?([ \t]+".*")?[ \t]*$/, "", target)
			print FILENAME "\t" FNR "\t" target
		}
	}' "$@"
}

# The anchors of a Markdown file's headings: lower case, punctuation but
# "-" and "_" dropped, blanks made "-", a repeated one numbered.
anchors() {
	awk '
	/^[ \t]*```/ { fenced = !fenced; next }
	fenced || !/^#+[ \t]/ { next }
	{
		heading = $0
		sub(/^#+[ \t]+/, "", heading)
		sub(/[ \t]+#*[ \t]*$/, "", heading)
		heading = tolower(heading)
		anchor = ""
		for (i = 1; i <= length(heading); i++) {
			c = substr(heading, i, 1)
			if (c == " ")
				anchor = anchor "-"
			else if (c ~ /[a-z0-9_-]/ || c > "~")
				anchor = anchor c
		}
		if (anchor in seen)
			print anchor "-" seen[anchor]++
		else {
			seen[anchor] = 1
			print anchor
		}
	}' "$1"
}

# Whether a link names a scheme (https:, mailto:) or a host (//host).
elsewhere() {
	case $1 in
	//*) return 0 ;;
	*:*) ;;
	*) return 1 ;;
	esac
	case ${1%%:*} in
	'' | [!a-zA-Z]* | *[!a-zA-Z0-9+.-]*) return 1 ;;
	esac
}

found=$(mktemp)
trap 'rm -f "$found"' EXIT
links "$@" > "$found"
status=0
tab=$(printf '\t')
while IFS=$tab read -r file line target; do
	elsewhere "$target" && continue
	path=${target%%#*}
	part=
	case $target in *'#'*) part=${target#*#} ;; esac
	if [ -z "$path" ]; then
		resolved=$file
	else
		resolved=$(dirname "$file")/$path
	fi
	if [ ! -e "$resolved" ]; then
		echo "$file:$line: $target"
		status=1
	elif [ -n "$part" ] && case $resolved in *.md) true ;; *) false ;; esac &&
		! anchors "$resolved" | grep -Fqx -- "$part"; then
		echo "$file:$line: $target"
		status=1
	fi
done < "$found"
exit $status
