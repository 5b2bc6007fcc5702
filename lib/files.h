// File helpers that Corvane and Pemberlin share: the one place where Linux
// and Windows differ for them, with a side for each in linux/ and win32/,
// whose files_system.h says what a file and an error are there and what
// only that system has. Paths are UTF-8 strings on both; errors are errno
// values on Linux and GetLastError() values on Windows.
#pragma once

#include FILES_SYSTEM_HEADER

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>


namespace files {


using Offset = std::int64_t;

// The error of the last call that failed, and a way to keep one across
// the clean-up after it.
Error Last_Error();
void Set_Last_Error(Error error);
// What a source that ended before its measured size reports.
extern const Error kEndOfData;

// The system's own words for an error, as one line with no full stop.
std::string Reason(Error error);

// Writes all of buf; a short write is an error.
bool Write_All(File file, const void *buf, size_t len);
// Up to len bytes from offset: the count, 0 at the end, -1 on error.
long long Read_At(File file, void *buf, size_t len, Offset offset);
// Up to len bytes from the current position, as Read_At.
long long Read(File file, void *buf, size_t len);

File Open_For_Reading(const std::string &path);
// A failed close is a failed write.
bool Close(File file);
bool Sync(File file);
bool Remove(const std::string &path);
// Puts from in place of to in one step: readers see either file whole.
bool Replace(const std::string &from, const std::string &to);

// Hints for a file being written: room for its whole size, and an early
// start on writing out what is done. Their failure changes nothing.
void Reserve(File file, Offset size);
void Start_Writeback(File file);

File Standard_Output();
File Standard_Error();

// Fills each standard stream the program was started without (on Linux a
// closed 0, 1 or 2) with the null device, read-only: no file the program
// opens can then take its number and receive what was meant for the
// stream, and a write there still fails, as on the closed one. Call it
// first thing. Windows' standard handles are no numbers a file can take,
// so there is nothing to do there.
void Fill_Closed_Standard_Streams();

// Text for a person, written as a text stream: on Windows each "\n" goes
// out as "\r\n", and a console shows every character. Returns whether all
// of it went out.
bool Write_Text(File file, std::string_view text);

// The same on standard output, where nothing can be done about a failure,
// so none is reported.
void Print_Text(std::string_view text);

// Whether an argument asks for the program's help: "--help", and on
// Windows also "/?", as the system's own programs are asked.
bool Asks_For_Help(std::string_view arg);

// The folder part of a path: "." for a bare name.
std::string Folder_Of(const std::string &path);

// Creates a new, empty file beside target for a whole new version of it,
// to be put in its place once written and synced: the move stays on one
// file system, and readers never see half a file. On POSIX the file gets
// the mode of the file it will replace, or the one a plain create would
// give. Returns it, or kNoFile with the error set.
File Create_Beside(const std::string &target, const char *prefix, std::string &temp_path);


} // namespace files

// The program's own entry point, called with its arguments in UTF-8 on
// every system: lib's entry source calls it from main or wmain.
int Program_Main(int argc, char **argv);
