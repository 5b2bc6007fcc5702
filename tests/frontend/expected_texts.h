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
#include <vector>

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

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

// Found neither beside Pemberlin nor on the PATH, nor on Windows in the
// working folder, which Windows' own search takes too.
inline std::string Not_Found_On(std::string_view program, bool windows)
{
	return "Cannot start " + std::string(program) + ": it is neither beside Pemberlin" +
	       (windows ? ", in the working folder" : "") + " nor on the PATH.";
}
inline std::string Not_Found(std::string_view program)
{
	return Not_Found_On(program, kOnWindows);
}

// The assembler, which the user supplies, not found: where it was looked
// for, `folder` Pemberlin's own, and where to put it.
inline std::string Scasm_Not_Found(std::string_view folder, bool windows = kOnWindows)
{
	return Box({Not_Found_On("Scasm", windows),
		    "Pemberlin looked in " + std::string(folder) +
			(windows ? ", the working folder" : "") +
			" and each folder of the PATH: put Scasm in one of them."});
}

// Found, but the system would not start it: `reason` its words.
inline std::string Cannot_Start(std::string_view program, std::string_view reason)
{
	return "Cannot start " + std::string(program) + ": " + std::string(reason) + ".";
}

// A Windows assembler on Linux, with no Wine to run it.
inline std::string Needs_Wine(std::string_view program)
{
	return "Cannot start " + std::string(program) +
	       ": this assembler is a Windows program and needs Wine, which is not on the PATH.";
}

inline constexpr char kCannotWatch[] = "Cannot watch for the end of a started program.";
// Windows' words after it.
inline std::string Cannot_Watch(std::string_view reason)
{
	return "Cannot watch for the end of a started program: " + std::string(reason) + ".";
}

// Pemberlin.com, which starts the window program beside it.
inline std::string Window_Not_Started(std::string_view program, std::string_view reason)
{
	return "Cannot start " + std::string(program) + " for the window: " + std::string(reason) +
	       ".";
}

// The system refused what a run needs.
inline constexpr char kOutOfMemory[] = "Out of memory.";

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

// A converter that ended with no words of its own.
inline std::string Converter_Failed(std::string_view status)
{
	return "Corvane failed with exit status " + std::string(status) + ".";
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

// The Linux command, which becomes its window program for a window.
inline std::string Window_Program_Not_Started(std::string_view path, std::string_view reason)
{
	return "Pemberlin: cannot start the window program " + std::string(path) + ": " +
	       std::string(reason) + ".";
}

// A window asked for where no display answers: `why` says which was asked.
inline std::string No_Display(std::string_view why)
{
	return "Pemberlin: the window cannot open, since no display answers (" + std::string(why) +
	       "): pemberlin --convert SOURCE OUTPUT converts without one.";
}

// --- A file dropped on a field (in the status line; Linux) --------------------------

inline constexpr char kDroppedNotUtf8[] =
    "The dropped file's name is not valid UTF-8: rename it, then drop it again";
inline std::string Dropped_Elsewhere(std::string_view host)
{
	return "The dropped file is on another machine, " + std::string(host) +
	       ": copy it to this one first";
}
inline std::string Several_Dropped(std::string_view count)
{
	return std::string(count) + " files were dropped: this field takes the first";
}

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

// --- What the docs promise --------------------------------------------------------

// The docs each message must stand in: the README's message table (both
// systems), the man page (Linux) and the zip's README.txt (Windows).
enum Doc : unsigned { kReadme = 1, kManPage = 2, kReadmeTxt = 4, kEveryDoc = 7 };

// A message as the user meets it, with what varies in it as a slot such as
// {folder}, which each doc writes its own way (FOLDER, folder).
struct Documented_Text {
	const char *name;
	std::string text;
	unsigned docs;
};

// Every message Pemberlin shows a user, built by the functions above, so
// that the rows that expect it of a run and the row that finds it in the
// docs read one list.
inline std::vector<Documented_Text> Documented_Texts()
{
	const unsigned linux_docs = kReadme | kManPage;
	const unsigned windows_docs = kReadme | kReadmeTxt;
	return {
	    {"no_source", kNoSource, kEveryDoc},
	    {"no_output", kNoOutput, kEveryDoc},
	    {"output_the_source", Output_Other_Than_The_Source(), kEveryDoc},
	    {"output_a_stream", Output_Is_Own_Stream("{path}"), linux_docs},
	    {"source_the_bgl", Source_Other_Than("Test.bgl"), kEveryDoc},
	    {"cannot_delete", Cannot_Delete("{name}", "{folder}", "{reason}"), kEveryDoc},
	    {"folder_cannot_be_held", Folder_Cannot_Be_Held("{folder}", "{reason}"), linux_docs},
	    {"folder_not_readable", kFolderNotReadable, linux_docs},
	    {"lock_name_taken", Lock_Name_Taken("file"), windows_docs},
	    {"folder_cannot_be_held_for_a_file",
	     Folder_Cannot_Be_Held("{folder}", Lock_Name_Taken("file")), kReadmeTxt},
	    {"folder_not_held", Folder_Not_Held("{folder}", "{reason}"), kEveryDoc},
	    {"no_template", No_Template("{folder}"), kEveryDoc},
	    {"template_not_a_file", Template_Not_A_File("{folder}"), kEveryDoc},
	    {"template_a_broken_link", Template_A_Broken_Link("{folder}"), kEveryDoc},
	    {"template_unreadable", Template_Unreadable("{folder}", "{reason}"), kEveryDoc},
	    {"working_folder_gone", kWorkingFolderGone, linux_docs},
	    {"scasm_not_found", Scasm_Not_Found("{folder}", false), linux_docs},
	    {"corvane_not_found", Not_Found_On("Corvane", false), linux_docs},
	    {"scasm_not_found_on_windows", Scasm_Not_Found("{folder}", true), kReadmeTxt},
	    {"corvane_not_found_on_windows", Not_Found_On("Corvane", true), kReadmeTxt},
	    {"needs_wine", Needs_Wine("{assembler}"), linux_docs},
	    {"cannot_start", Cannot_Start("{program}", "{reason}"), kEveryDoc},
	    {"no_bgl_because", No_Bgl("{log line}"), kEveryDoc},
	    {"no_log", kNoLog, kEveryDoc},
	    {"ended_then", Ended_With_Then("exit status {number}"), kEveryDoc},
	    {"no_32_bit_wine", No_32_Bit_Wine("{assembler}"), linux_docs},
	    {"add_32_bit_wine", kAdd_32_Bit_Wine, linux_docs},
	    {"wine_ended_then", kWineEndedThen, linux_docs},
	    {"bgl_read_only", kBglReadOnly, kEveryDoc},
	    {"file_not_found", "File not found.", kEveryDoc},
	    {"file_access_denied", "File access denied.", kEveryDoc},
	    {"too_many_open_files", "Too many open files.", kEveryDoc},
	    {"invalid_filename", "Invalid filename.", kEveryDoc},
	    {"io_error", "I/O error {number}.", kEveryDoc},
	    {"cannot_watch", Cannot_Watch("{reason}"), windows_docs},
	    {"converter_failed", Converter_Failed("{number}"), kEveryDoc},
	    {"converter_ended_by", Converter_Ended_By("{signal}"), linux_docs},
	    {"converter_not_ended", Converter_Not_Ended("{output}"), kEveryDoc},
	    {"folder_taken", Folder_Taken("{folder}"), kEveryDoc},
	    {"waiting_for_the_folder", Waiting_For_The_Folder("{folder}"), kEveryDoc},
	    {"status_unwritten", kStatusUnwritten + std::string("{reason}."), kEveryDoc},
	    {"dropped_not_utf8", kDroppedNotUtf8, linux_docs},
	    {"dropped_elsewhere", Dropped_Elsewhere("{host}"), linux_docs},
	    {"several_dropped", Several_Dropped("{number}"), kEveryDoc},
	    {"window_not_started", Window_Not_Started("{folder}\\Pemberlin.exe", "{reason}"),
	     windows_docs},
	    {"out_of_memory", kOutOfMemory, kEveryDoc},
	    {"window_program_not_started", Window_Program_Not_Started("{path}", "{reason}"),
	     linux_docs},
	    {"no_display", No_Display("{reason}"), linux_docs},
	    {"standard_output_unwritten", Standard_Output_Unwritten("{reason}"), linux_docs},
	};
}

} // namespace expected
