/*
 * Fills closed standard streams before Program_Main can open any file.
 */
#include "files.h"

int main(int argc, char **argv)
{
	files::Fill_Closed_Standard_Streams();
	return Program_Main(argc, argv);
}
