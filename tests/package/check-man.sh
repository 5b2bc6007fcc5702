#!/bin/sh
# groff's warnings about a man page, all of them, are a failure.
set -eu
status=0
for page in "$@"; do
	warnings=$(groff -man -ww -z "$page" 2>&1) || status=1
	if [ -n "$warnings" ]; then
		printf '%s\n' "$warnings"
		status=1
	fi
done
exit $status
