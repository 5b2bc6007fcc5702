// Writes "window" if it was given a console window, else "none".
#include "write_all.h"

int wmain()
{
	std::string report = GetConsoleWindow() != nullptr ? "window" : "none";
	return Write_All(report.data(), report.size()) ? 0 : 1;
}
