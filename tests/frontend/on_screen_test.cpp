// Where a window opens on a screen's free area, on both systems.
#include "on_screen.h"

#include <gtest/gtest.h>

namespace {

// Checks, one side at a time, the start Start_Within picks for a window: the designed one where
// the window fits, else the nearest that keeps it on the area, the area's start winning when it is
// too long.
struct Place_Row {
	const char *name;
	int designed;
	int length;
	int area_start;
	int area_end;
	int start;
};

class Start_Within_Test : public testing::TestWithParam<Place_Row> {};

TEST_P(Start_Within_Test, KeepsTheWindowOnTheArea)
{
	const Place_Row &row = GetParam();
	EXPECT_EQ(Start_Within(row.designed, row.length, row.area_start, row.area_end), row.start);
}

// With length 335 and an area from 0 to 400, the last start that fits is 400 - 335 = 65, so 66
// moves back to 65.
INSTANTIATE_TEST_SUITE_P(
    Sides, Start_Within_Test,
    testing::Values(Place_Row{"fits_where_designed", 200, 335, 0, 1920, 200},
		    Place_Row{"ends_at_the_areas_end", 65, 335, 0, 400, 65},
		    Place_Row{"one_past_the_areas_end", 66, 335, 0, 400, 65},
		    Place_Row{"runs_off_the_end", 200, 335, 0, 400, 65},
		    Place_Row{"starts_before_the_area", -50, 335, 0, 1920, 0},
		    Place_Row{"area_of_a_second_screen", 200, 335, 1920, 3840, 1920},
		    // Its title bar must stay within reach.
		    Place_Row{"longer_than_the_area", 200, 335, 0, 300, 0},
		    Place_Row{"as_long_as_the_area", 200, 300, 20, 320, 20}),
    [](const testing::TestParamInfo<Place_Row> &info) { return std::string(info.param.name); });

} // namespace
