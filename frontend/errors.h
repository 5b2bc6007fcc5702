// How a run's failures travel and how they read in the error box, or on
// standard error where there is no window.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The one error type the sequence's actions throw. The sequence catches it
// where each action begins and hands its message to the view, which shows
// it (in the error box, or on standard error); the view is idle again.
class Action_Error : public std::runtime_error {
public:
	// `paths`: those the message names, which the box may shorten.
	explicit Action_Error(const std::string &message, std::vector<std::string> paths = {})
		: std::runtime_error(message), message_(message), paths_(std::move(paths))
	{
	}
	// The whole message: what() ends at a zero byte, which a program's
	// words may hold, with more after it.
	const std::string &Message() const { return message_; }
	const std::vector<std::string> &Paths() const { return paths_; }

private:
	std::string message_;
	std::vector<std::string> paths_;
};

// The message for a failed file operation, from the system's error number.
std::string Io_Message(int err);

// An input/output failure, carrying the message for its error number.
Action_Error Io_Error(int err);

// The text the box shows: a full stop is added when the message's last
// character sorts after '.' in character order.
std::string With_Full_Stop(const std::string &message);

// A message as the box shows it, so that no program's chatter can make the
// box taller or wider than a screen: the first kMessageLines lines, each of
// at most kMessageLineChars characters, "…" included where anything was
// cut. A line too long is made shorter first by cutting the middle out of
// the `paths` it names, longest first, so that what it says of them (a
// reason) stays whole; only what is still too long then is cut at its end.
// What stands where anything was cut.
inline constexpr char kEllipsis[] = "\u2026";
constexpr size_t kMessageLines = 10;
constexpr size_t kMessageLineChars = 160;
std::string Shorten_Message(const std::string &message,
			    const std::vector<std::string> &paths = {});

// `line` in at most `chars` characters: where it is longer, cut, with "…"
// as its last character, and never inside the form Printable shows for
// one character ("^[", "<U+202E>").
std::string Cut_Line(const std::string &line, size_t chars);

// The whole text of the box for a message from anywhere: shown as
// Printable shows outside text (`paths` alike, so that they are still
// found in it), shortened as Shorten_Message does, and with the full stop
// that With_Full_Stop adds, within the last line's kMessageLineChars.
std::string Box_Text(const std::string &message, const std::vector<std::string> &paths = {});
