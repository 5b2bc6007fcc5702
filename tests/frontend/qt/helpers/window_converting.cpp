// The window left converting, as a user leaves it: the two fields filled
// from the command line, Convert pressed, and the event loop run until
// something ends the program. What ends it is the test's.
#include "application.h"
#include "main.h"

#include <QPushButton>
#include <QTimer>

int main(int argc, char **argv)
{
	Pemberlin_Application app(argc, argv);
	if (argc != 3)
		return 2;
	TForm1 form;
	form.Edit1->setText(QString::fromLocal8Bit(argv[1]));
	form.Edit2->setText(QString::fromLocal8Bit(argv[2]));
	form.show();
	QTimer::singleShot(0, form.Button1, &QPushButton::click);
	return app.exec();
}
