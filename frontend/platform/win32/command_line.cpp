#include "command_line.h"

namespace platform {

namespace {

bool Needs_Quotes(const std::wstring &arg)
{
	return arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring::npos;
}

// Backslashes stand for themselves except in a run that ends at a double
// quote, where each pair makes one: so such a run is doubled, and the quote
// gets one more to make it literal.
void Append_Quoted(const std::wstring &arg, std::wstring &line)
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

} // namespace

std::wstring Make_Command_Line(const std::wstring &program,
			       const std::vector<std::wstring> &args)
{
	// The program's own name follows a simpler rule, with no escapes: it
	// is quoted whole, and a path cannot hold a double quote.
	std::wstring line = L"\"" + program + L"\"";
	for (const std::wstring &arg : args) {
		line += L' ';
		Append_Quoted(arg, line);
	}
	return line;
}

} // namespace platform
