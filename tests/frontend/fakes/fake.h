// Bits the fake assemblers and converters share: each fake is its own tiny
// program for one behaviour of the real one, driven by files in its
// working folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace fake {

inline void Sleep_Ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline void Put(int fd, const std::string &s)
{
	if (write(fd, s.data(), s.size()) != ssize_t(s.size()))
		_exit(99);
}

// Every process of a fake adds its number to "fake-pids", one a line, so
// that a test can tell whether any of them is left, and end them if so.
inline void Record_Pid()
{
	int fd = open("fake-pids", O_WRONLY | O_CREAT | O_APPEND, 0644);
	Put(fd, std::to_string(getpid()) + "\n");
	close(fd);
}

// What the window passed, NUL-separated, and who got it: tests read these.
inline void Record_Call(int argc, char **argv)
{
	Record_Pid();
	int fd = open("fake-args", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	for (int i = 1; i < argc; i++)
		Put(fd, std::string(argv[i]) + '\0');
	close(fd);
	fd = open("fake-pid", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	Put(fd, std::to_string(getpid()));
	close(fd);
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
inline void Write_Slowly(const char *name, const std::string &content, int pause_ms)
{
	int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0)
		_exit(98);
	Put(fd, content.substr(0, content.size() / 2));
	Sleep_Ms(pause_ms);
	Put(fd, content.substr(content.size() / 2));
	if (close(fd) != 0)
		_exit(97);
}

// Waits until the test creates "fake-go", then writes "late": what a
// process of the run that should have been ended would do.
inline void Write_Late_When_Told()
{
	while (access("fake-go", F_OK) != 0)
		Sleep_Ms(10);
	int fd = open("late", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	close(fd);
}

} // namespace fake
