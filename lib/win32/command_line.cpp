#include "files.h"

#include <windows.h>

namespace files {

namespace {

bool Needs_Quotes(const std::wstring &arg)
{
	return arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring::npos;
}

} // namespace

// Backslashes stand for themselves except in a run that ends at a double
// quote, where each pair makes one: so such a run is doubled, and the quote
// gets one more to make it literal.
void Append_Argument(std::wstring &line, const std::wstring &arg)
{
	if (!Needs_Quotes(arg)) {
		line += arg;
		return;
	}
	line += L'"';
	size_t backslashes = 0;
	for (wchar_t c : arg) {
		if (c == L'\\') {
			++backslashes;
			continue;
		}
		if (c == L'"')
			line.append(2 * backslashes + 1, L'\\');
		else
			line.append(backslashes, L'\\');
		backslashes = 0;
		line += c;
	}
	// The closing quote follows: the run before it is doubled too.
	line.append(2 * backslashes, L'\\');
	line += L'"';
}

std::wstring Make_Command_Line(const std::wstring &program,
			       const std::vector<std::wstring> &args)
{
	// The program's own name follows a simpler rule, with no escapes: it
	// is quoted whole, and a path cannot hold a double quote.
	std::wstring line = L"\"" + program + L"\"";
	for (const std::wstring &arg : args) {
		line += L' ';
		Append_Argument(line, arg);
	}
	return line;
}

bool Create_Process(const wchar_t *program, wchar_t *command_line, bool inherit_handles,
		    unsigned long flags, const wchar_t *folder, STARTUPINFOW *startup,
		    PROCESS_INFORMATION *process)
{
	constexpr int attempts = 3;
	for (int attempt = 1;; attempt++) {
		if (CreateProcessW(program, command_line, nullptr, nullptr, inherit_handles, flags,
				   nullptr, folder, startup, process))
			return true;
		if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == attempts)
			return false;
	}
}

std::vector<std::string> Utf8_Arguments(int argc, const wchar_t *const *argv)
{
	std::vector<std::string> args;
	for (int i = 0; i < argc; ++i)
		args.push_back(Utf8(argv[i]));
	return args;
}

} // namespace files
