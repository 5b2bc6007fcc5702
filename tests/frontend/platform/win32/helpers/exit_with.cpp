// Exits with the status given as its argument.
#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
	return argc > 1 ? static_cast<int>(std::wcstoul(argv[1], nullptr, 10)) : 99;
}
