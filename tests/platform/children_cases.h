// Rows of the children's tests that hold on every system, for the tests of
// both sides of the layer; each side adds its own.
#pragma once

#include "shared_rows.h"

#include <string>
#include <vector>

namespace children {

struct Arguments_Case {
	const char *label;
	std::vector<std::string> args;
};

inline const Arguments_Case arguments_cases[] = {
	{"none", {}},
	{"empty", {""}},
	{"shell_would_change",
	 {"two words", "\"double\"", "'single'", "a;b", "$(echo hi)", "`echo hi`", "*",
	  "back\\slash", "x > y", "", "  lead and trail  ", "%PATH%", "a&b|c^d", "tab\there"}},
	{"long", {std::string(5000, 'L')}},
};

inline constexpr int exit_statuses[] = {0, 1, 42, 255};

} // namespace children
