#include "files.h"

#include <string>
#include <vector>

// wmain, built with -municode: the arguments arrive whole in UTF-16, split
// by the runtime's standard rule, whatever the code page; the programs'
// logic gets them in UTF-8.
int wmain(int argc, wchar_t **argv)
{
	files::Fill_Closed_Standard_Streams();
	std::vector<std::string> args = files::Utf8_Arguments(argc, argv);
	std::vector<char *> pointers;
	for (auto &a : args)
		pointers.push_back(a.data());
	pointers.push_back(nullptr);
	return Program_Main(argc, pointers.data());
}
