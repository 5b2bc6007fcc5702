// The window is a program of its own, which only Pemberlin starts: what
// opens no window is answered by Pemberlin alone, which loads no toolkit,
// and for a window Pemberlin becomes the window program in its place (the
// same process, the same arguments), so that whatever waits on Pemberlin
// waits on the window.
#pragma once

#include <string>
#include <vector>

// Where the window program is looked for, in order: beside the running
// program (a build folder), then in the install's private folder
// (PREFIX/libexec/pemberlin, reached from PREFIX/bin). Empty where the
// system won't say where the running program is.
std::vector<std::string> Window_Program_Places(const std::string &program_path);

// Becomes the first of `places` that can be started, with `argv` as it
// is, telling it where the program the user started is. Returns only if
// none could: then it has said why on standard error, and gives the exit
// status.
int Become_Window_Program(const std::vector<std::string> &places, char **argv,
			  const std::string &program_path);

// In the window program, first thing: takes over where the Pemberlin that
// started it is, so that the assembler, the converter and the installed
// template are looked for from there, as they would be without the
// window program; nothing the window starts inherits it.
void Take_Started_Program();

// The Pemberlin that became this program, as Take_Started_Program took it
// over; empty where the window program was started on its own.
const std::string &Started_Program();
