// Writes "window" if it was given a console window, else "none".
#include "files.h"

#include <windows.h>

int wmain()
{
	std::string report = GetConsoleWindow() != nullptr ? "window" : "none";
	return files::Write_All(files::Standard_Output(), report.data(), report.size()) ? 0 : 1;
}
