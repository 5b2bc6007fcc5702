// Shared by the sources of this folder only.
#pragma once

#include <sys/types.h>

namespace platform {

// A process of our own, forked once, that ends the children still listed
// with it the moment this program ends, however it ends: a signal that it
// does not catch or SIGKILL leaves nobody else to end an assembler in a
// process group of its own, which the terminal's signals never reach.

// Lists a child just started, starting the guard first where none runs
// (or the one that ran was ended): the guard would end the child, and the
// whole group it leads where `group` says so. Returns 0 or an errno.
int Guard_Child(pid_t pid, bool group);

// Takes a child off the list. Called before the child is reaped: once it is,
// its number may be another process's.
void Unguard_Child(pid_t pid);

} // namespace platform
