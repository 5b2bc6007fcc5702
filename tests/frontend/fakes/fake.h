// Bits the fake assemblers and converters share: each fake is its own tiny
// program for one behaviour of the real one, driven by files in its
// working folder. Each starts at Program_Main, with its arguments in UTF-8
// on both systems. Built for Windows, a fake writes its files with Windows'
// own calls and, where a Windows assembler would, shares them with nobody
// until it closes them.
#pragma once

#ifdef _WIN32
#include "files.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace fake {

#ifdef _WIN32
using File = HANDLE;
#else
using File = int;
#endif

#ifndef _WIN32
// A SIGTERM handler for an assembler that tidies up when asked to end: it
// writes "tidied", then ends.
inline void Tidy_And_End(int)
{
	int fd = open("tidied", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd >= 0)
		close(fd);
	_exit(0);
}
#endif

inline void Sleep_Ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Ends the fake at once, flushing nothing: how it says which step failed.
[[noreturn]] inline void Fail(int status)
{
#ifdef _WIN32
	ExitProcess(status);
#else
	_exit(status);
#endif
}

inline void Put(File file, const std::string &s)
{
#ifdef _WIN32
	DWORD written = 0;
	if (!WriteFile(file, s.data(), static_cast<DWORD>(s.size()), &written, nullptr) ||
	    written != s.size())
		Fail(99);
#else
	if (write(file, s.data(), s.size()) != ssize_t(s.size()))
		Fail(99);
#endif
}

inline void Put_Output(const std::string &s)
{
#ifdef _WIN32
	Put(GetStdHandle(STD_OUTPUT_HANDLE), s);
#else
	Put(STDOUT_FILENO, s);
#endif
}

enum class Mode { truncate, append };

// The fake's own records, which a test may read while the fake runs: shared
// on Windows. Nothing to tell of a failure to open: the Put fails.
inline File Open_Record(const char *name, Mode mode)
{
#ifdef _WIN32
	HANDLE file = CreateFileW(files::Wide(name).c_str(),
				  mode == Mode::append ? FILE_APPEND_DATA : GENERIC_WRITE,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  mode == Mode::append ? OPEN_ALWAYS : CREATE_ALWAYS,
				  FILE_ATTRIBUTE_NORMAL, nullptr);
	return file;
#else
	return open(name, O_WRONLY | O_CREAT | (mode == Mode::append ? O_APPEND : O_TRUNC), 0644);
#endif
}

enum class Access { writable, read_only };

// An assembler's or converter's output, held as a Windows program holds
// it: shared with nobody while it is open. A read-only one is so from the
// start, for whoever opens it next. -1 or INVALID_HANDLE_VALUE if it cannot
// be made.
inline File Create_Output(const std::string &name, Access access = Access::writable)
{
#ifdef _WIN32
	return CreateFileW(files::Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
			   access == Access::read_only ? FILE_ATTRIBUTE_READONLY
						   : FILE_ATTRIBUTE_NORMAL,
			   nullptr);
#else
	return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
		    access == Access::read_only ? 0444 : 0644);
#endif
}

inline bool Is_Open(File file)
{
#ifdef _WIN32
	return file != INVALID_HANDLE_VALUE;
#else
	return file >= 0;
#endif
}

// True if it closed.
inline bool Close(File file)
{
#ifdef _WIN32
	return CloseHandle(file) != 0;
#else
	return close(file) == 0;
#endif
}

inline bool Is_Readable(const char *name)
{
#ifdef _WIN32
	HANDLE file = CreateFileW(files::Wide(name).c_str(), GENERIC_READ,
				  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
				  FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return false;
	CloseHandle(file);
	return true;
#else
	int file = open(name, O_RDONLY);
	if (file < 0)
		return false;
	close(file);
	return true;
#endif
}

inline bool Exists(const char *name)
{
#ifdef _WIN32
	return GetFileAttributesW(files::Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
	return access(name, F_OK) == 0;
#endif
}

inline long Own_Pid()
{
#ifdef _WIN32
	return static_cast<long>(GetCurrentProcessId());
#else
	return static_cast<long>(getpid());
#endif
}

// Every process of a fake adds its number to "fake-pids", one a line, so
// that a test can tell whether any of them is left, and end them if so.
inline void Record_Pid()
{
	File file = Open_Record("fake-pids", Mode::append);
	Put(file, std::to_string(Own_Pid()) + "\n");
	Close(file);
}

// What the window passed, NUL-separated, and who got it: tests read these.
inline void Record_Call(int argc, char **argv)
{
	Record_Pid();
	File file = Open_Record("fake-args", Mode::truncate);
	for (int i = 1; i < argc; i++)
		Put(file, std::string(argv[i]) + '\0');
	Close(file);
	file = Open_Record("fake-pid", Mode::truncate);
	Put(file, std::to_string(Own_Pid()));
	Close(file);
}

inline std::string Read_Or(const char *name, const std::string &otherwise)
{
	FILE *f = std::fopen(name, "rb");
	if (!f)
		return otherwise;
	std::string s;
	char buf[4096];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		s.append(buf, n);
	std::fclose(f);
	return s;
}

// A BGL the converter takes: 258-byte header, the code, 16-byte trailer.
inline std::string Bgl_With(const std::string &code)
{
	return std::string(258, 'H') + code + std::string(16, 'T');
}

// Writes a file in two halves with a pause between, keeping it open all
// the while, as an assembler that takes its time does.
inline void Write_Slowly(const std::string &name, const std::string &content, int pause_ms,
			 Access access = Access::writable)
{
	File file = Create_Output(name, access);
	if (!Is_Open(file))
		Fail(98);
	Put(file, content.substr(0, content.size() / 2));
	Sleep_Ms(pause_ms);
	Put(file, content.substr(content.size() / 2));
	if (!Close(file))
		Fail(97);
}

// An empty file, made or emptied; nothing to tell of a failure.
inline void Touch(const char *name)
{
	File file = Create_Output(name);
	if (Is_Open(file))
		Close(file);
}

// Waits until the test creates "fake-go", then writes "late": what a
// process of the run that should have been ended would do.
inline void Write_Late_When_Told()
{
	while (!Exists("fake-go"))
		Sleep_Ms(10);
	Touch("late");
}

inline void Make_Folder(const char *name)
{
#ifdef _WIN32
	CreateDirectoryW(files::Wide(name).c_str(), nullptr);
#else
	mkdir(name, 0755);
#endif
}

// Never returns; a test or the sequence ends the fake.
[[noreturn]] inline void Wait_Forever()
{
	for (;;) {
#ifdef _WIN32
		Sleep(INFINITE);
#else
		pause();
#endif
	}
}

} // namespace fake
