// Rows of the probe's tests that hold on every system, for the tests of both
// sides of the layer; each side adds its own.
#pragma once

#include "platform.h"
#include "scratch.h"
#include "shared_rows.h"

namespace probe {

using platform::File_State;
using testing_support::kPlainFile;
using testing_support::kReadOnlyFile;

// With nothing, the test leaves out.bgl absent and the row's mode goes unused.
enum class Make { nothing, file, folder };

struct Case {
	const char *label;
	Make make; // as out.bgl
	testing_support::File_Mode mode;
	// The name asked about, which may differ in case from the out.bgl on disk.
	const char *query;
	bool writer_ended;
	File_State expected;
};

// The rows with writer_ended true repeat a state to show that the flag alone does not change it: a
// missing file stays missing and a folder stays a folder.
inline const Case cases[] = {
	{"missing", Make::nothing, kPlainFile, "out.bgl", false, File_State::missing},
	{"missing_writer_ended", Make::nothing, kPlainFile, "out.bgl", true, File_State::missing},
	{"read_only", Make::file, kReadOnlyFile, "out.bgl", false, File_State::read_only},
	{"closed", Make::file, kPlainFile, "out.bgl", false, File_State::finished},
	{"closed_other_case", Make::file, kPlainFile, "OUT.BGL", false, File_State::finished},
	{"closed_writer_ended", Make::file, kPlainFile, "out.bgl", true, File_State::finished},
	{"folder", Make::folder, kPlainFile, "OUT.BGL", false, File_State::folder},
	{"folder_writer_ended", Make::folder, kPlainFile, "out.bgl", true, File_State::folder},
};

} // namespace probe
