// Writes "own" if it was started in a process group of its own, else
// "shared". Windows starts such a process with Ctrl+C ignored, which its
// start parameters carry as the first bit of their console flags (a field
// of RTL_USER_PROCESS_PARAMETERS that winternl.h leaves out, after the
// console's handle); Wine sets it the same way.
#include "files.h"

#include <windows.h>
#include <winternl.h>

namespace {

// The head of RTL_USER_PROCESS_PARAMETERS, as Windows lays it out.
struct Start_Parameters {
	ULONG maximum_length;
	ULONG length;
	ULONG flags;
	ULONG debug_flags;
	HANDLE console;
	ULONG console_flags;
};

} // namespace

int wmain()
{
	const auto *parameters = reinterpret_cast<const Start_Parameters *>(
	    NtCurrentTeb()->ProcessEnvironmentBlock->ProcessParameters);
	std::string report = parameters->console_flags & 1 ? "own" : "shared";
	return files::Write_All(files::Standard_Output(), report.data(), report.size()) ? 0 : 1;
}
