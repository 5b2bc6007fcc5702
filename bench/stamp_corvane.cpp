// A converter that only notes when it was started.
#include <cstdio>
#include <ctime>

int main()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	long long started = ts.tv_sec * 1000000000LL + ts.tv_nsec;
	FILE *f = std::fopen("started.tmp", "w");
	if (!f || std::fprintf(f, "%lld\n", started) < 0 || std::fclose(f) != 0)
		return 1;
	// Appears whole, for the watcher in the window's process.
	return std::rename("started.tmp", "started") == 0 ? 0 : 1;
}
