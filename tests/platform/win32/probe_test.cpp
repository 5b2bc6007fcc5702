/*
 * Checks the state that platform::Probe_File reports for a path. The table puts a file, a folder
 * or nothing at out.bgl, asks once, and for a file reads the contents back. The second suite has
 * another process hold the file and follows the answer from busy to finished. Saying that the
 * writer has ended turns busy into finished, while the paired table rows show the other states
 * unchanged by it.
 */
#include "platform.h"
#include "helper_programs.h"
#include "temp_folder.h"

#include <string>

namespace {

using platform::File_State;

struct Probe_Case {
	const char *label;
	bool make_file; // else, with attributes, a folder
	// Without make_file, 0 creates nothing at all, which is how the missing rows get their state.
	DWORD attributes;
	// What is made is named out.bgl in lower case, so "OUT.BGL" here tests that case is ignored.
	const char *query;
	bool writer_ended;
	File_State expected;
};

const Probe_Case probe_cases[] = {
	{"missing", false, 0, "out.bgl", false, File_State::missing},
	{"missing_writer_ended", false, 0, "out.bgl", true, File_State::missing},
	{"missing_folder", false, 0, "nowhere\\out.bgl", false, File_State::missing},
	{"folder", false, FILE_ATTRIBUTE_DIRECTORY, "OUT.BGL", false, File_State::folder},
	{"folder_writer_ended", false, FILE_ATTRIBUTE_DIRECTORY, "out.bgl", true,
	 File_State::folder},
	{"read_only", true, FILE_ATTRIBUTE_READONLY, "out.bgl", false, File_State::read_only},
	{"read_only_writer_ended", true, FILE_ATTRIBUTE_READONLY, "out.bgl", true,
	 File_State::read_only},
	{"closed", true, 0, "out.bgl", false, File_State::finished},
	{"closed_other_case", true, 0, "OUT.BGL", false, File_State::finished},
	{"closed_writer_ended", true, 0, "out.bgl", true, File_State::finished},
	// Hidden or system files still open for writing when they exist.
	{"hidden_system", true, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "out.bgl", false,
	 File_State::finished},
};

class Probe_Test : public Temp_Folder, public ::testing::WithParamInterface<Probe_Case> {};

TEST_P(Probe_Test, Tells_State)
{
	const Probe_Case &row = GetParam();
	if (row.make_file)
		Make_File("out.bgl", "data", row.attributes);
	else if (row.attributes == FILE_ATTRIBUTE_DIRECTORY)
		Make_Folder("out.bgl");
	EXPECT_EQ(platform::Probe_File(row.query, row.writer_ended), row.expected);
	// A probe that emptied the file on opening it could still report the right state, so the
	// contents are compared as well.
	if (row.make_file) {
		EXPECT_EQ(testing_support::Read_Text("out.bgl"), "data")
		    << "the probe changed the file";
	}
}

INSTANTIATE_TEST_SUITE_P(Table, Probe_Test, ::testing::ValuesIn(probe_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// A writer that lets everyone else in, and one that lets nobody in.
class Probe_Held_Test : public Temp_Folder, public ::testing::WithParamInterface<bool> {};

TEST_P(Probe_Held_Test, Busy_While_Another_Process_Holds_It)
{
	Make_File("out.bgl", "data");
	Holder holder;
	std::string why = holder.Start("out.bgl", GetParam());
	// Start returns "" only once the file is held, so the probes below need no delay; without the
	// hold, busy could not be expected.
	ASSERT_EQ(why, "");

	EXPECT_EQ(platform::Probe_File("OUT.BGL", false), File_State::busy);
	// A grandchild of the ended writer still holds it: not worth waiting for.
	EXPECT_EQ(platform::Probe_File("out.bgl", true), File_State::finished);

	// Stopped before the holder's destructor would do it, so that the same question, with the
	// writer not said to have ended, now gets finished instead of busy.
	holder.Stop();
	EXPECT_EQ(platform::Probe_File("out.bgl", false), File_State::finished);
}

INSTANTIATE_TEST_SUITE_P(Table, Probe_Held_Test, ::testing::Values(false, true),
			 [](const auto &info) {
				 return std::string(info.param ? "exclusive" : "shared");
			 });

} // namespace
