// The words every view's tests expect of a run: Convert's refusals, why a
// program could not start, how the assembler and the converter ended, and
// the command line's complaints. Each is built here, once, from what varies
// in it, so that the sequence's table, the console's and both windows'
// expect the same words, and a change of wording is made in one place.
// Texts that end a box's message carry its full stop; lines of a box are
// joined with Box(). Plain strings in UTF-8: the Qt window's tests take them
// as they are.
#pragma once

#ifdef _WIN32
#include "scratch.h"

#include <windows.h>
#else
#include <cerrno>
#endif

#include <initializer_list>
#include <string>
#include <string_view>

namespace expected {

inline std::string Box(std::initializer_list<std::string_view> lines)
{
	std::string text;
	for (std::string_view line : lines) {
		if (!text.empty())
			text += '\n';
		text += line;
	}
	return text;
}

// --- Convert's refusals, before anything is deleted or started -------------

inline constexpr char kNoSource[] = "Give the source file to assemble.";
inline constexpr char kNoOutput[] = "Give the output MDL file to write.";

// `what`: "the source file", or the name of a file the run writes or reads.
inline std::string Output_Other_Than(std::string_view what)
{
	return "Give an output MDL file other than " + std::string(what) + ".";
}
inline std::string Output_Other_Than_The_Source()
{
	return Output_Other_Than("the source file");
}

// A path that stands for one of the converter's own streams (Linux).
inline std::string Output_Is_Own_Stream(std::string_view path)
{
	return "Give an output MDL file other than " + std::string(path) +
	       ": Corvane would take it for a stream of its own, not Pemberlin's.";
}

// A source the run would delete before the assembler starts: "Test.bgl" or
// "Scaerror.log".
inline std::string Source_Other_Than(std::string_view name)
{
	return "Give a source file other than " + std::string(name) + ".";
}

// What a refusal for the template says after the working folder, and, where
// an install put one, which template to copy.
inline std::string Template_Needed(std::string_view installed = {})
{
	std::string text = ": Corvane needs its template there.";
	if (!installed.empty())
		text += " Copy " + std::string(installed) + " into that folder.";
	return text;
}

inline constexpr char kNoTemplateIn[] = "There is no Data.dat in the working folder ";

inline std::string No_Template(std::string_view folder, std::string_view installed = {})
{
	return kNoTemplateIn + std::string(folder) + Template_Needed(installed);
}

inline std::string Template_Not_A_File(std::string_view folder)
{
	return "Data.dat in the working folder " + std::string(folder) + " is not a regular file" +
	       Template_Needed();
}

inline std::string Template_A_Broken_Link(std::string_view folder,
					  std::string_view installed = {})
{
	return "Data.dat in the working folder " + std::string(folder) + " is a broken link" +
	       Template_Needed(installed);
}

// `reason`: the system's words, without a full stop.
inline std::string Template_Unreadable(std::string_view folder, std::string_view reason)
{
	return "Cannot read the template Data.dat in the working folder " + std::string(folder) +
	       ": " + std::string(reason) + ".";
}

inline constexpr char kWorkingFolderGone[] =
    "The working folder no longer exists: start Pemberlin in a folder that holds Data.dat.";

inline constexpr char kAnotherRunIn[] = "Another conversion is running in ";

// A window's refusal while another run holds the folder.
inline std::string Folder_Taken(std::string_view folder)
{
	return kAnotherRunIn + std::string(folder) + ": wait for it to end, or work in another folder.";
}

// What a view without a window says once, before it waits for the folder.
inline constexpr char kWaitingForIt[] = ": waiting for it to end.";
inline std::string Waiting_For_The_Folder(std::string_view folder)
{
	return kAnotherRunIn + std::string(folder) + kWaitingForIt;
}

// The folder cannot be held: `reason` the system's words and, on Linux,
// why they stop the run; no full stop.
inline std::string Folder_Cannot_Be_Held(std::string_view folder, std::string_view reason)
{
	return Box({"Cannot hold the working folder " + std::string(folder) + " for this run: " +
			std::string(reason) + ".",
		    "Without it, another conversion there could mix its files with this one's."});
}

// Linux's words for a folder that may be written but not read.
inline constexpr char kFolderNotReadable[] =
    "Permission denied: Pemberlin holds a folder through reading it, which it may not here";

// Windows' words for a file or folder of the user's under the lock's name.
inline std::string Lock_Name_Taken(std::string_view kind)
{
	return "Pemberlin.lock there is a " + std::string(kind) + " of yours: move or rename it";
}

// What the lock file holds while a run holds the folder, on both systems.
inline constexpr char kLockMark[] = "Pemberlin holds this folder while it converts.\r\n";

// What --convert says once where the file system offers no lock.
inline std::string Folder_Not_Held(std::string_view folder, std::string_view reason)
{
	return "The working folder " + std::string(folder) + " cannot be held for this run (" +
	       std::string(reason) +
	       "): another conversion started there now could mix its files with this one's.";
}

// An earlier run's file that could not be deleted before the assembler: the
// BGL would be converted, the log shown, in place of this run's.
inline std::string Cannot_Delete(std::string_view name, std::string_view folder,
				 std::string_view reason, bool log = false)
{
	return Box({"Cannot delete " + std::string(name) + " in the working folder " +
			std::string(folder) + ": " + std::string(reason) + ".",
		    std::string("It is an earlier run's, and would be ") +
			(log ? "shown" : "converted") +
			" in place of this run's: delete it, or work in another folder."});
}

// --- Programs that cannot start ---------------------------------------------

// Found neither beside Pemberlin nor on the PATH, nor on Windows in the
// working folder, which Windows' own search takes too.
inline std::string Not_Found(std::string_view program)
{
	return "Cannot start " + std::string(program) +
	       ": it is neither beside Pemberlin"
#ifdef _WIN32
	       ", in the working folder"
#endif
	       " nor on the PATH.";
}

// A Windows assembler on Linux, with no Wine to run it.
inline std::string Needs_Wine(std::string_view program)
{
	return "Cannot start " + std::string(program) +
	       ": this assembler is a Windows program and needs Wine, which is not on the PATH.";
}

inline constexpr char kCannotWatch[] = "Cannot watch for the end of a started program.";

// --- How the assembler ended --------------------------------------------------

inline constexpr char kNoLog[] = "Scasm ended without writing Scaerror.log.";
inline constexpr char kNoBglBecause[] = "Scasm ended without writing Test.bgl: ";
inline constexpr char kBglReadOnly[] = "Scasm left Test.bgl read-only.";

// Without Test.bgl, the log's first line saying why, if it says anything.
inline std::string No_Bgl(std::string_view first_line = {})
{
	return first_line.empty() ? std::string("Scasm ended without writing Test.bgl.")
				  : kNoBglBecause + std::string(first_line) + ".";
}

inline std::string Exit_Status(int status)
{
	return "Scasm ended with exit status " + std::to_string(status) + ".";
}

// The line before the last it wrote: "exit status 3", "signal 9 (Killed)".
inline std::string Ended_With_Then(std::string_view how)
{
	return "Scasm ended with " + std::string(how) + "; the last it wrote:";
}
inline std::string Exit_Status_Then(int status)
{
	return Ended_With_Then("exit status " + std::to_string(status));
}

// A 32-bit Windows assembler that a Wine without its 32-bit part never ran.
inline std::string No_32_Bit_Wine(std::string_view program)
{
	return std::string(program) + " is a 32-bit Windows program, and Wine could not run it: "
				      "this Wine has no 32-bit support.";
}
inline constexpr char kAdd_32_Bit_Wine[] = "To add it on Debian, run as root: dpkg "
					   "--add-architecture i386; apt update; apt install "
					   "wine32:i386";
inline constexpr char kWineEndedThen[] = "Wine ended; the last it wrote:";

// The log that is a folder, read as a file: the system's refusal in the
// box's words.
inline std::string Log_Is_A_Folder()
{
#ifdef _WIN32
	return "File access denied.";
#else
	return "I/O error " + std::to_string(EISDIR) + ".";
#endif
}

// --- How the converter ended ---------------------------------------------------

// Corvane's own message for an output it cannot write.
inline constexpr char kAborting[] = "), aborting program.";
inline std::string Cannot_Be_Written(std::string_view output, std::string_view reason)
{
	return std::string(output) + " cannot be written (" + std::string(reason) + kAborting;
}

// Corvane's reason for a folder that is not there.
inline std::string No_Such_Folder()
{
#ifdef _WIN32
	return testing_support::Reason_Of(ERROR_PATH_NOT_FOUND);
#else
	return "No such file or directory";
#endif
}

inline std::string Converter_Not_Ended(std::string_view output)
{
	return "Corvane did not end within 5 s and was ended: " + std::string(output) +
	       " was not written.";
}

// Linux's "15 (Terminated)".
inline std::string Converter_Ended_By(std::string_view signal)
{
	return "Corvane was ended by signal " + std::string(signal);
}

// --- The view without a window ---------------------------------------------------

inline constexpr char kStatusUnwritten[] = "Cannot write the status line: ";

// --- The command line -------------------------------------------------------------

// The usage's two lines, each ended by `line_end`.
inline std::string Usage(std::string_view line_end = "\n")
{
	return "Usage: Pemberlin [SOURCE [OUTPUT]]" + std::string(line_end) +
	       "  or:  Pemberlin --convert [--keep] SOURCE OUTPUT" + std::string(line_end);
}

// What a wrong command line prints: the complaint, the usage, and where to
// read more.
inline std::string Command_Line_Refused(std::string_view complaint,
				       std::string_view line_end = "\n")
{
	return "Pemberlin: " + std::string(complaint) + std::string(line_end) + Usage(line_end) +
	       "Try 'Pemberlin --help' for more." + std::string(line_end);
}

// Where --help or --version could not write its text (Linux).
inline std::string Standard_Output_Unwritten(std::string_view reason)
{
	return "Pemberlin: cannot write to standard output: " + std::string(reason) + ".\n";
}

} // namespace expected
