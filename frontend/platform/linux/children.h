// Shared by the sources of this folder only.
#pragma once

#include <sys/types.h>

namespace platform {

// Blocks until a child of ours is gone, and reaps it: only for one that has
// been killed, or that failed to start.
void Wait_For_End(pid_t pid);

} // namespace platform
