// The converter's files: its inputs, and where the output goes and how it
// gets there. A regular file is replaced whole through a temporary file
// beside it, and a device is written directly. On POSIX (linux/output.cpp)
// links are followed by hand, FIFOs are written directly, the temporary is
// unnamed where the system allows, and a file in a folder that no temporary
// can be made in is rewritten in place. On Windows (win32/output.cpp) links
// are followed by the system, the temporary is held delete-pending until
// it is renamed over the output, a file in a folder that takes no new file
// is rewritten in place, and a read-only output is refused. Every function
// that can fail returns 0 or the error that says why. What each side keeps
// of a node and of an output is in its output_system.h.
#pragma once

#include "files.h"
#include OUTPUT_SYSTEM_HEADER

#include <cstdint>

namespace corvane {

// Tells whether two open names lead to one file.
struct File_Id {
	std::uint64_t volume = 0;
	std::uint64_t index = 0;
	bool operator==(const File_Id &) const = default;
};

// A file opened for reading. Only a regular file opens as one.
struct Input {
	files::File file = files::kNoFile;
	files::Offset size = 0;
	File_Id id;
};

// The node that the output path leads to.
struct Output_Node : System_Node {
	bool exists = false;
	File_Id id; // when it exists
};

enum class Output_Way {
	replace,  // a temporary file put in place of the name when whole
	in_place, // the existing regular file truncated and rewritten
	direct,   // a device, a FIFO: written as it is
};

struct Output : System_Output {
	files::File file = files::kNoFile; // written from its start
	Output_Way way = Output_Way::replace;
};

// Opens path for reading: 0, or the error; a node that is not a regular
// file is refused.
files::Error Open_Input(const char *path, Input &in);
void Close_Input(Input &in);

// Dispositions for the whole run. On POSIX a closed standard output or a
// file-size limit becomes a failed write instead of a death, and SIGTERM,
// SIGINT and SIGHUP remove a named temporary file before ending the
// program; on Windows Ctrl+C, Ctrl+Break and the console's closing end it
// with the status a Ctrl+C gives, once a rename under way is done.
void Set_Up_Signals();

files::Error Find_Output(const char *path, Output_Node &node);

// Opens the output for writing. Takes over what node holds open. is_input:
// the node is the input, which must then never be truncated before it is
// read.
files::Error Open_Output(Output_Node &node, bool is_input, Output &out);

// Syncs the output and gives it its name; on failure nothing of it remains.
files::Error Finish_Output(Output &out);

// Drops an output that will not be finished.
void Discard_Output(Output &out);

} // namespace corvane
