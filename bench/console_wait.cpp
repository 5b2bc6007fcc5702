// What Pemberlin --convert costs while it waits for an assembler, beside
// the window's figure from frontend_wait: the same slow assembler and
// converter, run by the console view in this process, with no display.
// Reports, per round, the view's own CPU time over the whole run (the 2 s
// wait, the converter, and the end of the lingering assembler), and the
// delay from the files' release to the converter's start.
#include "console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The scheduler's own count of time on a processor, summed over the
// process's threads, as frontend_wait counts the window's.
double Cpu_Seconds()
{
	double total = 0;
	for (const fs::directory_entry &task : fs::directory_iterator("/proc/self/task")) {
		std::ifstream stat(task.path() / "schedstat");
		double ns = 0;
		if (stat >> ns)
			total += ns / 1e9;
	}
	return total;
}

long long Read_Stamp(const char *name)
{
	std::ifstream f(name);
	long long stamp = -1;
	f >> stamp;
	return stamp;
}

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

fs::path Make_Temporary_Folder()
{
	std::string pattern = (fs::temp_directory_path() / "console-wait-XXXXXX").string();
	if (!mkdtemp(pattern.data())) {
		std::perror("mkdtemp");
		std::exit(1);
	}
	return pattern;
}

} // namespace

int main(int argc, char **argv)
{
	int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
	fs::path work = Make_Temporary_Folder();
	fs::path bin = Make_Temporary_Folder();
	fs::create_symlink(SLOW_SCASM, bin / "Scasm");
	fs::create_symlink(STAMP_CORVANE, bin / "Corvane");
	setenv("PATH", bin.c_str(), 1);
	fs::current_path(work);
	std::ofstream("Data.dat") << std::string(1024, 'D');

	Command_Line line;
	line.action = Command_Line::Action::convert;
	line.source = "source.asm";
	line.output = "out.mdl";
	std::vector<double> cpu_ms, delay_ms;
	for (int i = 0; i < rounds; i++) {
		fs::remove("started");
		fs::remove("released");
		Gathered_Text text;
		double cpu0 = Cpu_Seconds();
		int status = Convert_In_Console(line, text);
		double cpu = Cpu_Seconds() - cpu0;
		if (status != 0) {
			std::fprintf(stderr, "error: %s", text.Text().c_str());
			return 1;
		}
		double delay = double(Read_Stamp("started") - Read_Stamp("released")) / 1e6;
		cpu_ms.push_back(cpu * 1000);
		delay_ms.push_back(delay);
		std::printf("round %d: console CPU %.1f ms over the run, converter started %.1f ms after the release\n",
			    i + 1, cpu * 1000, delay);
	}
	std::printf("median: console CPU %.1f ms, start delay %.1f ms (worst %.1f ms)\n",
		    Median(cpu_ms), Median(delay_ms),
		    *std::max_element(delay_ms.begin(), delay_ms.end()));
	fs::current_path("/");
	fs::remove_all(work);
	fs::remove_all(bin);
	return 0;
}
