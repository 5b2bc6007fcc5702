// Shared by the helper programs: they report through their standard output,
// and a report cut short must fail loudly rather than pass as a short one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

inline bool Write_All(const char *bytes, size_t size)
{
	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
	while (size > 0) {
		DWORD piece = size < 65536 ? static_cast<DWORD>(size) : 65536;
		DWORD written = 0;
		if (!WriteFile(output, bytes, piece, &written, nullptr) || written != piece)
			return false;
		bytes += piece;
		size -= piece;
	}
	return true;
}

inline std::string To_Utf8(const wchar_t *wide)
{
	int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
	if (size <= 1)
		return std::string();
	std::string utf8(static_cast<size_t>(size), '\0');
	WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
	utf8.pop_back();
	return utf8;
}
