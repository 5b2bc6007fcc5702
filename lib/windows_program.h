// A Windows program's header, read as a file: what it says of the program
// does not depend on the system that reads it.
#pragma once

#include <string>

// 32 or 64 for a Windows program of that many bits (the machine its PE
// header names), 0 for any other file, or one that cannot be read.
int Read_Windows_Program_Bits(const std::string &path);
