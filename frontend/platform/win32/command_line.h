// Shared by the sources of this folder only.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The command line that the runtime's standard rule splits back into exactly
// `program` and `args`: blanks and tabs separate, double quotes group, and
// backslashes count only before a double quote.
std::wstring Make_Command_Line(const std::wstring &program,
			       const std::vector<std::wstring> &args);

} // namespace platform
