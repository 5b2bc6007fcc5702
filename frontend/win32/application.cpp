/*
 * Sends failures through one replaceable box function and pumps the calling thread's messages
 * until WM_QUIT.
 */
#include "application.h"

#include "files.h"
#include "platform.h"
#include "view_texts.h"

#include <utility>

namespace {

void Show_Stop_Box(HWND owner, const std::string &title, const std::string &text)
{
	MessageBoxW(owner, files::Wide(text).c_str(), files::Wide(title).c_str(),
		    MB_OK | MB_ICONSTOP | MB_APPLMODAL);
}

Pemberlin_Application::Error_Box &Current_Box()
{
	static Pemberlin_Application::Error_Box box = Show_Stop_Box;
	return box;
}

std::string Module_File_Name()
{
	std::string path = platform::Own_Program_Path();
	return path.empty() ? "Pemberlin" : path;
}

} // namespace

void Pemberlin_Application::Set_Error_Box(Error_Box box)
{
	// An empty function brings the real box back, since calling an empty std::function would
	// throw.
	Current_Box() = box ? std::move(box) : Error_Box(Show_Stop_Box);
}

void Pemberlin_Application::Show_Error(HWND owner, const std::string &message)
{
	Current_Box()(owner, Application_Title(Module_File_Name()), message);
}

int Pemberlin_Application::Run_Message_Loop(HWND window)
{
	MSG message;
	BOOL got;
	// GetMessageW gives 0 for WM_QUIT but -1 on failure, which a plain truth test would take for a
	// message.
	while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
		if (got == -1)
			return 1;
		// Tab, Shift+Tab and the Alt+letter of each button, as in a
		// dialog.
		if (IsWindow(window) && IsDialogMessageW(window, &message))
			continue;
		TranslateMessage(&message);
		DispatchMessageW(&message);
	}
	// For WM_QUIT, wParam holds the code passed to PostQuitMessage.
	return static_cast<int>(message.wParam);
}
