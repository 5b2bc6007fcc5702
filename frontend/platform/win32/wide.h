// Shared by the sources of this folder only. The header speaks UTF-8; Windows
// is asked in UTF-16 only, so that a name outside the code page works.
#pragma once

#include "files.h"

#include <windows.h>

#include <string>

namespace platform {

// The errno the window knows for a Windows error code.
int Errno_From(DWORD error);

// Closes `handle` unless it is already closed, and marks it closed. Closing
// the handles this layer keeps loses no data, so a failure is not reported.
void Close_Handle(void *&handle);

} // namespace platform
