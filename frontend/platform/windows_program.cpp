// The platform's call for a Windows program's bits. Reading them is a
// file format's matter, in lib/: nothing here depends on the system.
#include "platform.h"
#include "windows_program.h"

namespace platform {

int Windows_Program_Bits(const std::string &path)
{
	return Read_Windows_Program_Bits(path);
}

} // namespace platform
