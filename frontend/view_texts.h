// What both windows show of their own, beside the sequence's messages: the
// title of their boxes and the note on a drop of several files. The views
// take their words from here, so that the two windows read alike.
#pragma once

#include <cstddef>
#include <string>

// The box's title, from the program file: its name without the folder (on
// Windows a '\' ends a folder as a '/' does), cut at the first '.', every
// character after the first in lower case.
std::string Application_Title(const std::string &program_file);

// What the status line says when `count` files are dropped on a path
// field at once: the field holds one path, and the others would be lost
// without a word.
std::string Several_Dropped_Note(size_t count);
