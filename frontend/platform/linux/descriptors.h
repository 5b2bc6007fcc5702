// Shared by the sources of this folder only.
#pragma once

namespace platform {

// Closes `fd` and marks it closed. Returns 0 or the errno of the close.
int Close_Descriptor(int &fd);

} // namespace platform
