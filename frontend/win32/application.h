// The application: the one place where the window's failures are shown, and
// the message loop the window runs in.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class Pemberlin_Application {
public:
	// Shows an action's failure, its text as the sequence finished it
	// (see Box_Text): stop icon, OK button, modal over the
	// program's windows, titled with the program's name. Tests put a
	// recorder in its place, so that no modal box waits for a click.
	// UTF-8 texts.
	using Error_Box = std::function<void(HWND owner, const std::string &title,
					     const std::string &text)>;
	static void Set_Error_Box(Error_Box box);
	static void Show_Error(HWND owner, const std::string &message);

	// Runs the program's message loop until the window has gone; returns
	// the exit code it was given.
	static int Run_Message_Loop(HWND window);
};
