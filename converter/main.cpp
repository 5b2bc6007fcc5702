/*
 * Passes the arguments to corvane::Run and returns its result unchanged.
 */
#include "corvane.h"
#include "files.h"

int Program_Main(int argc, char **argv)
{
	return corvane::Run(argc, argv);
}
