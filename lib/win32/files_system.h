// What Windows' file helpers work with, and what only Windows needs of them:
// UTF-16 for its calls, its command lines, and the start of a program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct _STARTUPINFOW;
struct _PROCESS_INFORMATION;

namespace files {

using File = void *; // a HANDLE
using Error = unsigned long;
inline File const kNoFile = reinterpret_cast<File>(-1);

// Create_Beside as files.h has it, its handle holding `more_access` beyond
// writing (DELETE, to
// rename the file or mark it for deletion through the handle) and the file
// made with the security descriptor `security` (nullptr: the folder's).
File Create_Beside(const std::string &target, const char *prefix, std::string &temp_path,
		   unsigned long more_access, void *security);

// Removes the files that Create_Beside made beside `target` with `prefix`
// and that nobody holds open: a program that makes one shares it with
// nobody while it lives, so one that can be deleted now was left by a
// program that ended before it could remove it. Folders and other names
// are left alone; failures are not reported.
void Remove_Unheld_Beside(const std::string &target, const char *prefix);

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// Appends `arg` to a command line so that the runtime's standard rule
// splits it back out unchanged: blanks and tabs separate, double quotes
// group, and backslashes count only before a double quote.
void Append_Argument(std::wstring &line, const std::wstring &arg);
// The command line that the standard rule splits back into exactly
// `program` and `args`.
std::wstring Make_Command_Line(const std::wstring &program,
			       const std::vector<std::wstring> &args);
// The arguments the runtime split from the command line, in UTF-16, each
// in UTF-8 for the programs' logic.
std::vector<std::string> Utf8_Arguments(int argc, const wchar_t *const *argv);

// CreateProcessW with no security attributes and the caller's environment.
// Wine, on a busy machine, now and then loses a new process before it has
// run anything of its program and says only that an internal error
// happened; that start is made again, since nothing of it has run.
bool Create_Process(const wchar_t *program, wchar_t *command_line, bool inherit_handles,
		    unsigned long flags, const wchar_t *folder, _STARTUPINFOW *startup,
		    _PROCESS_INFORMATION *process);

} // namespace files
