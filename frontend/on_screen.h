// Where a window opens: at its designed place where it fits the screen's
// free area there (the screen less its task bars and docks), else moved
// just enough to lie within it. Both windows place themselves by it.
#pragma once

#include <algorithm>

// The start of one side of the window, from its designed start and its
// length, and the area's start and end; a window longer than the area starts
// where the area does, so that its title bar can still be reached.
inline int Start_Within(int designed, int length, int area_start, int area_end)
{
	return std::max(area_start, std::min(designed, area_end - length));
}
