/*
 * Three user32 functions are looked up once, in the constructor, and each later call takes the
 * per-window one where it was found, otherwise its older system-wide counterpart.
 */
#include "dpi.h"

namespace {

// Through a pointer to a function of no arguments, which any function
// pointer may be cast to and from without complaint.
template <typename Function>
void Find(Dpi_Calls::Lookup lookup, const char *name, Function &function)
{
	function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(lookup(name)));
}

UINT System_Dpi()
{
	HDC screen = GetDC(nullptr);
	int dpi = GetDeviceCaps(screen, LOGPIXELSY);
	ReleaseDC(nullptr, screen);
	return static_cast<UINT>(dpi);
}

} // namespace

FARPROC Dpi_Calls::Find_In_User32(const char *name)
{
	// GetModuleHandleW adds no reference to the module, so there is nothing to release.
	return GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
}

Dpi_Calls::Dpi_Calls(Lookup lookup)
{
	Find(lookup, "GetDpiForWindow", get_dpi_for_window_);
	Find(lookup, "AdjustWindowRectExForDpi", adjust_window_rect_ex_for_dpi_);
	Find(lookup, "GetSystemMetricsForDpi", get_system_metrics_for_dpi_);
}

UINT Dpi_Calls::Window_Dpi(HWND window) const
{
	return get_dpi_for_window_ ? get_dpi_for_window_(window) : System_Dpi();
}

// The rectangle grows outwards, so left and top may turn negative: starting from 0, 0 the outer
// width is right minus left, not right.
void Dpi_Calls::Add_Frame(RECT &inside, DWORD style, UINT dpi) const
{
	if (adjust_window_rect_ex_for_dpi_)
		adjust_window_rect_ex_for_dpi_(&inside, style, FALSE, 0, dpi);
	else
		AdjustWindowRectEx(&inside, style, FALSE, 0);
}

int Dpi_Calls::Metric(int index, UINT dpi) const
{
	return get_system_metrics_for_dpi_ ? get_system_metrics_for_dpi_(index, dpi)
					   : GetSystemMetrics(index);
}
