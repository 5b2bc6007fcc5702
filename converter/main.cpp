#include "corvane.h"

int main(int argc, char **argv)
{
	return corvane::Run(argc, argv);
}
