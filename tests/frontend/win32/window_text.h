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

// What is wrong with how the status field `edit` shows the line `whole`
// without the focus, or "": all of it where it fits, otherwise its
// beginning and "…", never more than its inside holds: the rectangle the
// control draws its text in, within its margins, past which it clips.
inline std::string Status_Field_Fault(HWND edit, const std::string &whole)
{
	const std::string shown = Text_Of(edit);
	std::wstring text = files::Wide(shown);
	RECT inside = {};
	SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&inside));
	HDC dc = GetDC(edit);
	HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
	SIZE size = {};
	GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
	SelectObject(dc, old);
	ReleaseDC(edit, dc);
	if (size.cx > inside.right - inside.left)
		return "the field shows more than fits: " + shown.substr(0, 80);
	if (shown == whole)
		return "";
	const std::string ellipsis = "\xE2\x80\xA6";
	if (shown.size() < ellipsis.size() || !shown.ends_with(ellipsis) ||
	    !whole.starts_with(shown.substr(0, shown.size() - ellipsis.size())))
		return "the field shows neither the line nor its beginning and \xE2\x80\xA6: " +
		       shown.substr(0, 80);
	return "";
}
