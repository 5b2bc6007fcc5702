// What the Windows fakes share: files written with Windows' own calls, as a
// Windows assembler writes them.
#pragma once

#include <windows.h>

#include <string>

namespace fake {

inline void Put(HANDLE file, const std::string &s)
{
	DWORD written = 0;
	if (!WriteFile(file, s.data(), static_cast<DWORD>(s.size()), &written, nullptr) ||
	    written != s.size())
		ExitProcess(99);
}

// Writes a file in two halves with a pause between, keeping it open all the
// while, and shared with nobody, as an old Windows program does.
inline void Write_Slowly(const wchar_t *name, const std::string &content, DWORD pause_ms)
{
	HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
				  FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		ExitProcess(98);
	Put(file, content.substr(0, content.size() / 2));
	Sleep(pause_ms);
	Put(file, content.substr(content.size() / 2));
	if (!CloseHandle(file))
		ExitProcess(97);
}

inline bool Exists(const wchar_t *name)
{
	return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
}

// A BGL the converter takes: 258-byte header, the code, 16-byte trailer.
inline std::string Bgl_With(const std::string &code)
{
	return std::string(258, 'H') + code + std::string(16, 'T');
}

} // namespace fake
