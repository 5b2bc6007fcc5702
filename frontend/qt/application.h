// The application object: the one place where the window's failures are
// shown.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

class Pemberlin_Application : public QApplication {
	Q_OBJECT

public:
	Pemberlin_Application(int &argc, char **argv);

	// Shows an action's failure, its text as the sequence finished it
	// (see Box_Text), as plain text: stop icon, OK button, modal over every
	// window of the program. Tests put a recorder in its place, so that
	// no modal box waits for a click.
	using Error_Box = std::function<void(const QString &title, const QString &text)>;
	static void Set_Error_Box(Error_Box box);
	static void Show_Error(const std::string &message);
};

// Qt ends a program whose display does not answer with several lines of
// its own and an abort. From Hold_Qt_Messages until Release_Qt_Messages,
// around the application's making, Qt's words are held back: where it
// gives up for want of a display, the program says so in one line, with
// what converts without one, and ends with status 1; otherwise its words
// are written as Qt would have written them.
void Hold_Qt_Messages();
void Release_Qt_Messages();

// That line: `why` says which display was asked for.
std::string No_Display_Line(const std::string &why);
