#include "command_line.h"

#include <string_view>

namespace {

constexpr char kUsage[] = "Usage: Pemberlin [SOURCE [OUTPUT]]\n";

Command_Line Only(Command_Line::Action action)
{
	Command_Line line;
	line.action = action;
	return line;
}

Command_Line Refuse(const std::string &complaint)
{
	Command_Line line = Only(Command_Line::Action::refuse);
	line.complaint = complaint;
	return line;
}

} // namespace

Command_Line Read_Command_Line(int argc, const char *const *argv)
{
	Command_Line line;
	int paths = 0;
	bool options_over = false;
	for (int i = 1; i < argc; ++i) {
		std::string_view arg = argv[i];
		if (!options_over && arg == "--") {
			options_over = true;
			continue;
		}
		if (!options_over && arg == "--help")
			return Only(Command_Line::Action::show_help);
		if (!options_over && arg == "--version")
			return Only(Command_Line::Action::show_version);
		// "-" alone is a name like any other.
		if (!options_over && arg.size() > 1 && arg[0] == '-')
			return Refuse("unknown option " + std::string(arg));
		if (++paths > 2)
			return Refuse("too many arguments");
		(paths == 1 ? line.source : line.output) = arg;
	}
	return line;
}

std::string Help_Text()
{
	return std::string(kUsage) +
	       "Opens the Pemberlin window. Convert assembles SOURCE with Scasm and\n"
	       "turns the result into the MDL file OUTPUT with Corvane, in the working\n"
	       "folder. SOURCE and OUTPUT, when given, fill the window's two fields.\n"
	       "\n"
	       "  --help     show this text and exit\n"
	       "  --version  show the version and exit\n";
}

std::string Version_Text()
{
	return "Pemberlin " PEMBERLIN_VERSION ", a window for Scasm and Corvane by the Corvane team\n";
}

std::string Refusal_Text(const Command_Line &line)
{
	return "Pemberlin: " + line.complaint + "\n" + kUsage +
	       "Try 'Pemberlin --help' for more.\n";
}
