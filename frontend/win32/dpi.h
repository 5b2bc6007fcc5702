// The window's scale on every Windows from 7 on. The calls that tell each
// window its own scale came with Windows 10 1607: they are looked up as the
// program runs, so that it starts where they are missing too. There the
// system's scale stands in, and the frame and the icons are the system's.
#pragma once

#include <windows.h>

class Dpi_Calls {
public:
	// Finds a function of user32 by name, or gives null where the system
	// has none.
	using Lookup = FARPROC (*)(const char *name);
	static FARPROC Find_In_User32(const char *name);

	explicit Dpi_Calls(Lookup lookup);

	UINT Window_Dpi(HWND window) const;
	// Makes `inside` the outer rectangle of a window of that style around
	// it.
	void Add_Frame(RECT &inside, DWORD style, UINT dpi) const;
	int Metric(int index, UINT dpi) const;

private:
	UINT(WINAPI *get_dpi_for_window_)(HWND) = nullptr;
	BOOL(WINAPI *adjust_window_rect_ex_for_dpi_)(RECT *, DWORD, BOOL, DWORD, UINT) = nullptr;
	int(WINAPI *get_system_metrics_for_dpi_)(int, UINT) = nullptr;
};
