#include "../probe_cases.h"
#include "helper_programs.h"
#include "platform.h"
#include "temp_folder.h"

#include <string>

namespace {

using platform::File_State;

using probe::Make;
using Probe_Case = probe::Case;

const Probe_Case probe_cases[] = {
	// Root may write anything, so only the mode bits can tell.
	{"read_only_writer_ended", Make::file, 0555, "out.bgl", true, File_State::read_only},
	{"only_group_may_write", Make::file, 0464, "out.bgl", false, File_State::finished},
};

using probe::Probe_Test;

INSTANTIATE_TEST_SUITE_P(Table, Probe_Test,
			 ::testing::ValuesIn(Rows_With(probe::cases, probe_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

using Probe_Held_Test = Temp_Folder;

TEST_F(Probe_Held_Test, Busy_While_Another_Process_Holds_It)
{
	Make_File("out.bgl", "data");
	Holder holder;
	std::string why = holder.Start("out.bgl");
	ASSERT_EQ(why, "");

	EXPECT_EQ(platform::Probe_File("OUT.BGL", false), File_State::busy);
	// A grandchild of the ended writer still holds it: not worth waiting for.
	EXPECT_EQ(platform::Probe_File("out.bgl", true), File_State::finished);

	holder.Stop();
	EXPECT_EQ(platform::Probe_File("out.bgl", false), File_State::finished);
}

} // namespace
