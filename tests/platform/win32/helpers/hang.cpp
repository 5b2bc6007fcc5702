// Never ends by itself: stands for a child that hangs.
#include <windows.h>

int wmain()
{
	for (;;)
		Sleep(INFINITE);
}
