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
