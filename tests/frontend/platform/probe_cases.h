// The probe's table test and the rows that hold on every system, for the
// tests of both sides of the layer; each side adds its own rows.
#pragma once

#include "platform.h"
#include "scratch.h"
#include "shared_rows.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace probe {

using platform::File_State;
using testing_support::kPlainFile;
using testing_support::kReadOnlyFile;

enum class Make { nothing, file, folder };

struct Case {
	const char *label;
	Make make; // as out.bgl
	// Counts only for Make::file; rows that make a folder or nothing carry kPlainFile as a filler.
	testing_support::File_Mode mode;
	// May differ in case from the name on disk: "OUT.BGL" must find out.bgl.
	const char *query;
	bool writer_ended;
	File_State expected;
};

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

// Not instantiated here: a source file that includes this header does so with its own table,
// joined to these rows by Rows_With.
class Probe_Test : public Temp_Folder, public ::testing::WithParamInterface<Case> {};

// Defined in a header, so only one source file of a test program may include it, or the test would
// be defined twice.
TEST_P(Probe_Test, Tells_State)
{
	const Case &row = GetParam();
	if (row.make == Make::file)
		Make_File("out.bgl", "data", row.mode);
	if (row.make == Make::folder)
		Make_Folder("out.bgl");
	EXPECT_EQ(platform::Probe_File(row.query, row.writer_ended), row.expected);
	// Probing must leave the contents alone, whatever the state told; a file that can no longer be
	// read fails here too.
	if (row.make == Make::file) {
		EXPECT_EQ(testing_support::Read_Text("out.bgl"), "data")
		    << "the probe changed the file";
	}
}

} // namespace probe
