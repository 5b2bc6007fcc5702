// What Windows' side of the converter keeps of the output: the system
// follows links, so it holds the file itself, by its full path.
#pragma once

#include <string>

namespace corvane {

// What the node that the output path leads to is.
struct System_Node {
	std::wstring path; // the file itself, once links are followed
	bool device = false;
	bool read_only = false;
	unsigned long attributes = 0; // when it exists
};

// Where the output goes.
struct System_Output {
	std::wstring path; // the file itself, once links are followed
};

} // namespace corvane
