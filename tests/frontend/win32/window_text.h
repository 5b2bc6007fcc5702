// What a window or control shows, as the tests read it back.
#pragma once

#include "files.h"

#include <windows.h>

#include <string>

inline std::string Text_Of(HWND window)
{
	wchar_t text[1024] = {};
	SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
	return files::Utf8(text);
}
