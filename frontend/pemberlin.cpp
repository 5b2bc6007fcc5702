/*
 * Builds the application before its window, then returns the event loop's result.
 */
#include "application.h"
#include "main.h"

int main(int argc, char **argv)
{
	Pemberlin_Application app(argc, argv);
	TForm1 Form1;
	Form1.show();
	return app.exec();
}
