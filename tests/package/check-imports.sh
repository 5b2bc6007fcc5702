#!/bin/sh
# The programs start on Windows 7 SP1: their headers ask for no later
# Windows, and they import no DLL and no function that came later (a later
# one is looked up as the program runs instead). Windows refuses to start a
# program that imports a function it lacks, naming the missing entry point.
# Usage: check-imports.sh OBJDUMP PROGRAM...
set -eu
objdump=$1
shift

# What came after Windows 7, as "DLL FUNCTION", or "DLL *" for a whole DLL;
# DLL names in lower case, and may end in *. Not all of it: what these
# programs might come to use, and what a runtime library might pull in.
newer='
api-ms-win-* *
ext-ms-win-* *
shcore.dll *
combase.dll *
dcomp.dll *
d3d12.dll *
ucrtbase.dll *
user32.dll GetDpiForWindow
user32.dll GetDpiForSystem
user32.dll GetSystemDpiForProcess
user32.dll AdjustWindowRectExForDpi
user32.dll GetSystemMetricsForDpi
user32.dll SystemParametersInfoForDpi
user32.dll EnableNonClientDpiScaling
user32.dll SetProcessDpiAwarenessContext
user32.dll SetThreadDpiAwarenessContext
user32.dll GetThreadDpiAwarenessContext
user32.dll GetWindowDpiAwarenessContext
user32.dll GetAwarenessFromDpiAwarenessContext
user32.dll GetDpiFromDpiAwarenessContext
user32.dll AreDpiAwarenessContextsEqual
user32.dll IsValidDpiAwarenessContext
user32.dll SetDialogDpiChangeBehavior
user32.dll SetDialogControlDpiChangeBehavior
user32.dll LogicalToPhysicalPointForPerMonitorDPI
user32.dll PhysicalToLogicalPointForPerMonitorDPI
user32.dll EnableMouseInPointer
user32.dll IsMouseInPointerEnabled
user32.dll GetPointerType
user32.dll GetPointerInfo
user32.dll GetPointerFrameInfo
user32.dll GetCurrentInputMessageSource
kernel32.dll GetSystemTimePreciseAsFileTime
kernel32.dll CreateFile2
kernel32.dll CopyFile2
kernel32.dll WaitOnAddress
kernel32.dll WakeByAddressSingle
kernel32.dll WakeByAddressAll
kernel32.dll InitializeSynchronizationBarrier
kernel32.dll EnterSynchronizationBarrier
kernel32.dll GetCurrentThreadStackLimits
kernel32.dll SetThreadDescription
kernel32.dll GetThreadDescription
kernel32.dll GetOverlappedResultEx
kernel32.dll PrefetchVirtualMemory
kernel32.dll GetProcessInformation
kernel32.dll SetProcessInformation
kernel32.dll GetThreadInformation
kernel32.dll SetThreadInformation
kernel32.dll GetProcessMitigationPolicy
kernel32.dll SetProcessMitigationPolicy
kernel32.dll SetDefaultDllDirectories
kernel32.dll AddDllDirectory
kernel32.dll RemoveDllDirectory
kernel32.dll GetFirmwareType
kernel32.dll CreateFileMappingFromApp
kernel32.dll MapViewOfFileFromApp
kernel32.dll VirtualAlloc2
kernel32.dll GetCurrentPackageId
kernel32.dll GetCurrentPackageFullName
kernel32.dll GetTempPath2W
kernel32.dll GetTempPath2A
kernel32.dll CreatePseudoConsole
kernel32.dll QueryUnbiasedInterruptTimePrecise
bcryptprimitives.dll ProcessPrng
'

status=0
for program in "$@"; do
	dump=$("$objdump" -p "$program") || { echo "check-imports: cannot read $program" >&2; exit 1; }
	# Windows 7 is version 6.1.
	echo "$dump" | awk -v program="$program" '
		$1 ~ /^Major(OSystem|Subsystem)Version$/ { major[substr($1, 6)] = $2 }
		$1 ~ /^Minor(OSystem|Subsystem)Version$/ { minor[substr($1, 6)] = $2 }
		END {
			for (kind in major)
				if (major[kind] * 100 + minor[kind] > 601) {
					printf "%s: asks for Windows %s.%s (%s)\n", program, major[kind], minor[kind], kind
					failed = 1
				}
			exit failed
		}' >&2 || status=1
	# A DLL loaded when first called is not listed below.
	if echo "$dump" | grep -q 'Entry d [0-9a-f]* [0-9a-f]*[1-9a-f][0-9a-f]* Delay Import Directory'; then
		echo "$program: has delayed imports, which this check cannot read" >&2
		status=1
	fi
	# "DLL FUNCTION" a line, the DLL in lower case.
	imports=$(echo "$dump" | awk '
		/^\tDLL Name: / { dll = tolower($3); next }
		/^$/ { dll = "" }
		dll != "" && $2 ~ /^[0-9]+$/ && NF == 3 { print dll, $3 }')
	if ! echo "$imports" | grep -q '^kernel32.dll '; then
		echo "$program: no imports read from kernel32.dll" >&2
		status=1
		continue
	fi
	found=$(echo "$imports" | awk -v newer="$newer" '
		BEGIN {
			n = split(newer, lines, "\n")
			for (i = 1; i <= n; i++)
				if (split(lines[i], f, " ") == 2) {
					dlls[++count] = f[1]
					functions[count] = f[2]
				}
		}
		function matches(pattern, name) {
			if (pattern ~ /\*$/)
				return index(name, substr(pattern, 1, length(pattern) - 1)) == 1
			return pattern == name
		}
		{
			for (i = 1; i <= count; i++)
				if (matches(dlls[i], $1) && (functions[i] == "*" || functions[i] == $2))
					print
		}')
	if [ -n "$found" ]; then
		echo "$program imports what came after Windows 7:" >&2
		echo "$found" | sed 's/^/  /' >&2
		status=1
	fi
done
exit $status
