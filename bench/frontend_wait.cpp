// How much the window costs while it waits for an assembler, and how soon
// it starts the converter once the assembler has released its files.
//
// Runs the real window (offscreen) against an assembler that holds its
// files open for 2 s and a converter that notes its start time. Reports,
// per round, the window's own CPU time from Convert to the converter's
// start, and the delay from the files' release to the converter's start.
#include "application.h"
#include "main.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The scheduler's own count of time on a processor, summed over the
// process's threads: exact, where getrusage may only sample at each tick.
double Cpu_Seconds()
{
	double total = 0;
	QDir tasks("/proc/self/task");
	for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
		QFile f(tasks.filePath(tid + "/schedstat"));
		if (f.open(QIODevice::ReadOnly))
			total += f.readAll().split(' ').value(0).toDouble() / 1e9;
	}
	return total;
}

long long Read_Stamp(const QString &name)
{
	QFile f(name);
	return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : -1;
}

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	Pemberlin_Application app(argc, argv);
	int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
	Pemberlin_Application::Set_Error_Box([](const QString &, const QString &text) {
		std::fprintf(stderr, "error: %s\n", qPrintable(text));
		std::exit(1);
	});

	QTemporaryDir work, bin;
	QDir::setCurrent(work.path());
	// Convert looks for the template before it starts anything.
	QFile data("Data.dat");
	if (!data.open(QIODevice::WriteOnly) || data.write(QByteArray(1024, 'D')) != 1024)
		return 1;
	data.close();
	QFile::link(SLOW_SCASM, bin.filePath("Scasm"));
	QFile::link(STAMP_CORVANE, bin.filePath("Corvane"));
	qputenv("PATH", bin.path().toLocal8Bit());

	TForm1 form;
	form.show();
	std::vector<double> cpu_ms, delay_ms;
	for (int i = 0; i < rounds; i++) {
		QFile::remove("started");
		QFile::remove("released");
		QFileSystemWatcher watcher({work.path()});
		QEventLoop loop;
		QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
			if (QFile::exists("started"))
				loop.quit();
		});
		form.Edit1->setText("source.asm");
		form.Edit2->setText("out.mdl");

		double cpu0 = Cpu_Seconds();
		form.Button1->click();
		loop.exec();
		double cpu = Cpu_Seconds() - cpu0;
		double delay = double(Read_Stamp("started") - Read_Stamp("released")) / 1e6;
		cpu_ms.push_back(cpu * 1000);
		delay_ms.push_back(delay);
		std::printf("round %d: window CPU %.1f ms over the 2 s wait, converter started %.1f ms after the release\n",
			    i + 1, cpu * 1000, delay);
		// Let the slow assembler end before the next round deletes its files.
		QEventLoop settle;
		QTimer::singleShot(700, &settle, &QEventLoop::quit);
		settle.exec();
	}
	std::printf("median: window CPU %.1f ms, start delay %.1f ms (worst %.1f ms)\n",
		    Median(cpu_ms), Median(delay_ms),
		    *std::max_element(delay_ms.begin(), delay_ms.end()));
	return 0;
}
