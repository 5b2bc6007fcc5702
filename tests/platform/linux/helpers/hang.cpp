// Never ends by itself: stands for a child that hangs.
#include <unistd.h>

int main()
{
	for (;;)
		pause();
}
