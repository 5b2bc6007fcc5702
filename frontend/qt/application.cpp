#include "application.h"

#include "printable.h"
#include "stdio_writer.h"
#include "view_texts.h"
#include "window_program.h"

#include <QMessageBox>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The program this one is the window of, where nothing says which.
constexpr char kLauncher[] = "Pemberlin";

// The title of the window's boxes: the name of the Pemberlin the user
// started, as a Windows program's boxes bear its file's name, never the
// window program's own; "Pemberlin" where the window program was started
// on its own.
std::string Box_Title()
{
	if (Started_Program().empty())
		return kLauncher;
	return Application_Title(Started_Program());
}

void Show_Stop_Box(const QString &title, const QString &text)
{
	QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
			QApplication::activeWindow());
	// Never rich text, which a program's words could make of it: markup
	// shown as it is, lines kept, nothing fetched that it names.
	box.setTextFormat(Qt::PlainText);
	box.setWindowModality(Qt::ApplicationModal);
	box.exec();
}

Pemberlin_Application::Error_Box &Current_Box()
{
	static Pemberlin_Application::Error_Box box = Show_Stop_Box;
	return box;
}

struct Held_Messages {
	std::vector<std::string> lines;
	bool display_refused = false;
};

Held_Messages &Held()
{
	static Held_Messages held;
	return held;
}

// Qt's words for a display that would not take it, X's and Wayland's.
bool Tells_Of_No_Display(const QString &message)
{
	return message.startsWith(QLatin1String("could not connect to display")) ||
	       message.startsWith(QLatin1String("Failed to create wl_display"));
}

// The display a variable names, or "" where it names none.
std::string Named_Display(const char *variable)
{
	const char *value = std::getenv(variable);
	return value == nullptr ? "" : value;
}

std::string Asked_For()
{
	std::string x = Named_Display("DISPLAY");
	std::string wayland = Named_Display("WAYLAND_DISPLAY");
	if (x.empty() && wayland.empty())
		return "neither DISPLAY nor WAYLAND_DISPLAY is set";
	std::string why;
	if (!x.empty())
		why = "DISPLAY is " + Printable(x);
	if (!wayland.empty())
		why += (why.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY is ") + Printable(wayland);
	return why;
}

void Hold_Message(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
	Held_Messages &held = Held();
	held.display_refused = held.display_refused || Tells_Of_No_Display(message);
	if (type != QtFatalMsg) {
		held.lines.push_back(qFormatLogMessage(type, context, message).toStdString());
		return;
	}
	// Where no display is named, nothing else can have stopped Qt first.
	if (held.display_refused ||
	    (Named_Display("DISPLAY").empty() && Named_Display("WAYLAND_DISPLAY").empty())) {
		Write_Whole(stderr, No_Display_Line(Asked_For()) + "\n");
		_exit(1);
	}
	// A failed write changes nothing: Qt's words have nowhere else to go.
	for (const std::string &line : held.lines)
		Write_Whole(stderr, line + "\n");
	Write_Whole(stderr, qFormatLogMessage(type, context, message).toStdString() + "\n");
	std::abort();
}

} // namespace

std::string No_Display_Line(const std::string &why)
{
	return "Pemberlin: the window cannot open, since no display answers (" + why +
	       "): pemberlin --convert SOURCE OUTPUT converts without one.";
}

void Hold_Qt_Messages()
{
	qInstallMessageHandler(Hold_Message);
}

void Release_Qt_Messages()
{
	qInstallMessageHandler(nullptr);
	for (const std::string &line : Held().lines)
		Write_Whole(stderr, line + "\n");
	Held().lines.clear();
}

Pemberlin_Application::Pemberlin_Application(int &argc, char **argv)
	: QApplication(argc, argv)
{
}

void Pemberlin_Application::Set_Error_Box(Error_Box box)
{
	Current_Box() = box ? std::move(box) : Error_Box(Show_Stop_Box);
}

void Pemberlin_Application::Show_Error(const std::string &message)
{
	Current_Box()(QString::fromStdString(Box_Title()), QString::fromStdString(message));
}
