/*
 * Reads the arguments into one Command_Line and words the texts that answer it. They are taken
 * left to right in a single pass: help, version and the first bad argument return at once, while
 * --convert and --keep are only recorded, since what they depend on may still follow.
 * Check_Convert judges the combination at the end. A refusal is an ordinary result, whose
 * complaint Refusal_Text puts before the usage.
 */
#include "command_line.h"

#include "files.h"
#include "printable.h"

#include <string_view>

namespace {

constexpr char kUsage[] = "Usage: Pemberlin [SOURCE [OUTPUT]]\n"
			  "  or:  Pemberlin --convert [--keep] SOURCE OUTPUT\n";

// Starts from a fresh line, so paths and options read before --version or a bad argument are
// dropped.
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

// Without a window there are no fields to fill in later: both paths are
// needed, and keeping Test.bgl means nothing to the window, whose Exit
// always deletes it.
Command_Line Check_Convert(const Command_Line &line, int paths)
{
	if (line.action == Command_Line::Action::convert && paths < 2)
		return Refuse("--convert needs a source and an output");
	if (line.action != Command_Line::Action::convert && line.keep)
		return Refuse("--keep goes with --convert");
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
		// Only the first "--" ends the options; a second one skips these tests and counts as a
		// path.
		if (!options_over && arg == "--") {
			options_over = true;
			continue;
		}
		if (!options_over && files::Asks_For_Help(arg))
			return Only(Command_Line::Action::show_help);
		// The first deciding argument wins: "--version --bad" shows the version, "--bad --version"
		// is refused.
		if (!options_over && arg == "--version")
			return Only(Command_Line::Action::show_version);
		if (!options_over && (arg == "--convert" || arg == "-c")) {
			line.action = Command_Line::Action::convert;
			continue;
		}
		if (!options_over && arg == "--keep") {
			line.keep = true;
			continue;
		}
		// "-" alone is a name like any other.
		if (!options_over && arg.size() > 1 && arg[0] == '-')
			return Refuse("unknown option " + Printable(arg));
		// Counted before it is stored: of "a b c" the third is refused instead of overwriting the
		// output. An empty argument counts too.
		if (++paths > 2)
			return Refuse("too many arguments");
		(paths == 1 ? line.source : line.output) = arg;
	}
	return Check_Convert(line, paths);
}

std::string Help_Text()
{
	return std::string(kUsage) +
	       "Opens the Pemberlin window. Convert assembles SOURCE with Scasm and\n"
	       "turns the result into the MDL file OUTPUT with Corvane, in the working\n"
	       "folder. SOURCE and OUTPUT, when given, fill the window's two fields.\n"
	       "With --convert, runs the same without a window: the assembler's status\n"
	       "line goes to standard output and each message of the window's box to\n"
	       "standard error. Exit status: 0 once OUTPUT is written, 1 if the run\n"
	       "failed, 2 for a wrong command line; on Linux 128+N if signal N ended it.\n"
	       "\n"
	       "  -c, --convert  convert SOURCE into OUTPUT without a window\n"
	       "      --keep     with --convert, keep Test.bgl after the run\n"
	       "      --help     show this text and exit\n"
	       "      --version  show the version and exit\n";
}

std::string Version_Text()
{
	// PEMBERLIN_VERSION must be a string literal, as the pieces are joined at compile time.
	return "Pemberlin " PEMBERLIN_VERSION ", a window for Scasm and Corvane by the Corvane team\n";
}

std::string Refusal_Text(const Command_Line &line)
{
	return "Pemberlin: " + line.complaint + "\n" + kUsage +
	       "Try 'Pemberlin --help' for more.\n";
}
