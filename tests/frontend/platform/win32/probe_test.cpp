#include "../probe_cases.h"
#include "platform.h"
#include "helper_programs.h"
#include "temp_folder.h"

#include <string>

namespace {

using platform::File_State;

using probe::Make;
using testing_support::kPlainFile;
using testing_support::kReadOnlyFile;
using Probe_Case = probe::Case;

const Probe_Case probe_cases[] = {
	{"missing_folder", Make::nothing, kPlainFile, "nowhere\\out.bgl", false,
	 File_State::missing},
	{"read_only_writer_ended", Make::file, kReadOnlyFile, "out.bgl", true,
	 File_State::read_only},
	// Hidden or system files still open for writing when they exist.
	{"hidden_system", Make::file, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "out.bgl",
	 false, File_State::finished},
};

using probe::Probe_Test;

INSTANTIATE_TEST_SUITE_P(Table, Probe_Test,
			 ::testing::ValuesIn(Rows_With(probe::cases, probe_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

// A writer that lets everyone else in, and one that lets nobody in.
class Probe_Held_Test : public Temp_Folder, public ::testing::WithParamInterface<bool> {};

TEST_P(Probe_Held_Test, Busy_While_Another_Process_Holds_It)
{
	Make_File("out.bgl", "data");
	Holder holder;
	std::string why = holder.Start("out.bgl", GetParam());
	ASSERT_EQ(why, "");

	EXPECT_EQ(platform::Probe_File("OUT.BGL", false), File_State::busy);
	// A grandchild of the ended writer still holds it: not worth waiting for.
	EXPECT_EQ(platform::Probe_File("out.bgl", true), File_State::finished);

	holder.Stop();
	EXPECT_EQ(platform::Probe_File("out.bgl", false), File_State::finished);
}

INSTANTIATE_TEST_SUITE_P(Table, Probe_Held_Test, ::testing::Values(false, true),
			 [](const auto &info) {
				 return std::string(info.param ? "exclusive" : "shared");
			 });

} // namespace
