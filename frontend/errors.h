// How the window's failures travel and how they read in the error box.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// The one error type the window's actions throw. The sequence catches it
// where each action begins and hands its message to the view, which shows
// it in the error box; the window is idle again.
class Action_Error : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

// The message for a failed file operation, from the system's error number.
std::string Io_Message(int err);

// An input/output failure, carrying the message for its error number.
Action_Error Io_Error(int err);

// The text the box shows: a full stop is added when the message's last
// character sorts after '.' in character order.
std::string With_Full_Stop(const std::string &message);

// A message as the box shows it, so that no program's chatter can make the
// box taller or wider than a screen: the first kMessageLines lines, each cut
// after kMessageLineChars characters, with "…" where anything was cut.
constexpr size_t kMessageLines = 10;
constexpr size_t kMessageLineChars = 160;
std::string Shorten_Message(const std::string &message);

// The box's title, from the program file: its name without the folder (on
// Windows a '\' ends a folder as a '/' does), cut at the first '.', every
// character after the first in lower case.
std::string Application_Title(const std::string &program_file);
