// Shared by the sources of this folder only.
#pragma once

#include "descriptors.h"

#include <memory>

namespace platform {

class Output_Tail;

// Reads `pipe` on a thread of its own into a tail, from now until every
// writer has closed it, so that a full pipe never stops the child that
// writes it; `tail` is what it fills. The reader lives as long as the tail
// does: when its last holder lets go, the reader is stopped, even with a
// writer still there, and its thread joined. Returns 0 or an errno; should
// the thread not start, the pipe is closed.
int Start_Tail_Reader(Descriptor pipe, std::shared_ptr<Output_Tail> &tail);

} // namespace platform
