#include "application.h"

#include "window_program.h"

#include <QMessageBox>

namespace {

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

} // namespace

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
