// An assembler that keeps its log and BGL open for two seconds, notes the
// moment it has closed both, and lingers on: the window must notice the
// released files, not the assembler's end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

static long long Now_Ns()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static bool Put(int fd, const std::string &s)
{
	return write(fd, s.data(), s.size()) == ssize_t(s.size());
}

int main()
{
	int log = open("Scaerror.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	int bgl = open("test.bgl", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (log < 0 || bgl < 0)
		return 1;
	bool ok = Put(log, "Slow Scasm: 4 bytes, no errors\r\n");
	ok = Put(bgl, std::string(258, 'H') + "\x01\x02\x03\x04" + std::string(16, 'T')) && ok;
	usleep(2000000);
	ok = close(log) == 0 && ok;
	ok = close(bgl) == 0 && ok;
	long long released = Now_Ns();

	FILE *f = std::fopen("released", "w");
	if (!f || std::fprintf(f, "%lld\n", released) < 0 || std::fclose(f) != 0 || !ok)
		return 1;
	usleep(500000);
	return 0;
}
