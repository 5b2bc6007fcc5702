// Where the converter's output goes and how it gets there: links followed
// by hand, a regular file replaced whole through an unnamed temporary file
// beside it, other nodes written directly, a file in a folder that no
// temporary can be made in rewritten in place. Every function returns 0 or
// the errno value that says why it failed.
#pragma once

#include <sys/stat.h>

#include <string>

namespace corvane {

// The node that the output path leads to once its links are followed.
struct Output_Node {
	int folder = -1;   // the folder holding it, open
	std::string name;  // its name in that folder
	bool exists = false;
	struct stat st {};  // when it exists
};

enum class Output_Way {
	replace,  // a temporary file renamed over the name when whole
	in_place, // the existing regular file truncated and rewritten
	direct,   // a FIFO, a device: written as it is
};

struct Output {
	int fd = -1; // written from its start
	int folder = -1;
	std::string name;
	Output_Way way = Output_Way::replace;
	bool named = false;   // the temporary file has a name: the fallback's,
			      // or its own between link and rename
	char temp_name[32] = {};
};

// Dispositions for the whole run: a closed standard output or a file-size
// limit becomes a failed write instead of a death, and SIGTERM, SIGINT and
// SIGHUP remove a named temporary file before ending the program.
void Set_Up_Signals();

int Find_Output(const char *path, Output_Node &node);

bool Same_File(const struct stat &a, const struct stat &b);

// Opens the output for writing. Takes over node.folder. is_input: the node
// is the input, which must then never be truncated before it is read.
int Open_Output(Output_Node &node, bool is_input, Output &out);

// Syncs the output and gives it its name; on failure nothing of it remains.
int Finish_Output(Output &out);

// Drops an output that will not be finished.
void Discard_Output(Output &out);

} // namespace corvane
