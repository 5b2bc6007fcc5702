// Qt's standard options (-style fusion, -platform offscreen, ...), which Qt
// takes out of the command line as the application is made; Pemberlin's
// own are read from what is left. Making the application needs a display,
// and the texts Pemberlin prints need none: they are answered from a first
// reading, past Qt's options, before the application exists.
#pragma once

#include <vector>

// The arguments without Qt's standard options and their values, as Qt takes
// them, one dash or two; from "--" on, nothing is left out.
std::vector<const char *> Without_Qt_Options(int argc, const char *const *argv);

// Qt would take its options from behind "--" as well: it is given only the
// arguments before, and the rest are put back behind what it left.
class Qt_Arguments {
public:
	Qt_Arguments(int argc, char **argv);

	// For the application, which keeps both for its lifetime and takes its
	// options out of them.
	int &Count() { return count_; }
	char **Values() { return argv_; }
	// What the application left, then "--" and what follows it.
	std::vector<const char *> Left() const;

private:
	int argc_;
	char **argv_;
	int given_; // how many the application was given
	int count_; // how many it left
};
