// What Linux's side of the converter keeps of the output: it follows links
// by hand, so it holds the folder the name is in, open, and works there.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace corvane {

// Where the node that the output path leads to stands.
struct System_Node {
	int folder = -1;   // the folder holding it, open
	std::string name;  // its name in that folder
	struct stat st {}; // when it exists
};

// How the output gets its name.
struct System_Output {
	bool named = false; // the temporary file has a name to remove
	int folder = -1;
	std::string name;
	// The fallback's name, or its own between link and rename.
	char temp_name[32] = {};
	// The replacement's mode, set again once it is written: a write by
	// anyone but root clears the set-ID bits.
	mode_t mode = 0;
};

} // namespace corvane
