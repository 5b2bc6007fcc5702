#include "errors.h"

#include "printable.h"
#include "utf8.h"

#include <algorithm>
#include <cerrno>

std::string Io_Message(int err)
{
	switch (err) {
	case ENOENT:
		return "File not found";
	case EACCES:
	case EPERM:
		return "File access denied";
	case EMFILE:
	case ENFILE:
		return "Too many open files";
	case ENAMETOOLONG:
	case ENOTDIR:
	case EINVAL:
		return "Invalid filename";
	default:
		return "I/O error " + std::to_string(err);
	}
}

Action_Error Io_Error(int err)
{
	return Action_Error(Io_Message(err));
}

std::string With_Full_Stop(const std::string &message)
{
	if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
		return message + ".";
	return message;
}

namespace {

// `path` in at most `keep` characters: its beginning and its end, which
// say most of where it is, with "…" in place of its middle. A form
// Printable shows for one character ("<U+202E>") where a cut falls goes
// with the middle: half of it would read as the name's own text.
std::string Cut_Middle(const std::string &path, size_t keep)
{
	size_t length = utf8::Count_Characters(path);
	if (keep >= length || keep < 3)
		return path;
	size_t head = keep / 2;
	size_t tail = keep - 1 - head;
	size_t head_end = utf8::Find_Character_Start(path, head);
	size_t tail_start = utf8::Find_Character_Start(path, length - tail);
	return path.substr(0, Whole_Pieces_Before(path, head_end)) + kEllipsis +
	       path.substr(Whole_Pieces_From(path, tail_start));
}

// A path is never made shorter than this: it must still say where it is.
constexpr size_t kShortestPath = 24;

std::string Shorten_Paths(std::string line, std::vector<std::string> paths)
{
	std::sort(paths.begin(), paths.end(),
		  [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
	for (const std::string &path : paths) {
		size_t length = utf8::Count_Characters(line);
		if (length <= kMessageLineChars)
			break;
		size_t chars = utf8::Count_Characters(path);
		if (path.empty() || chars <= kShortestPath)
			continue;
		size_t excess = length - kMessageLineChars;
		size_t keep = chars > excess + kShortestPath ? chars - excess : kShortestPath;
		std::string shorter = Cut_Middle(path, keep);
		for (size_t at = line.find(path); at != std::string::npos;
		     at = line.find(path, at + shorter.size())) {
			line.replace(at, path.size(), shorter);
		}
	}
	return line;
}

} // namespace

std::string Cut_Line(const std::string &line, size_t chars)
{
	if (utf8::Count_Characters(line) <= chars || chars == 0)
		return line;
	size_t last = utf8::Find_Character_Start(line, chars - 1);
	return line.substr(0, Whole_Pieces_Before(line, last)) + kEllipsis;
}

std::string Shorten_Message(const std::string &message, const std::vector<std::string> &paths)
{
	std::string shown;
	size_t start = 0;
	for (size_t lines = 0;; ++lines) {
		if (lines == kMessageLines)
			return shown + kEllipsis;
		size_t end = message.find('\n', start);
		shown += Cut_Line(Shorten_Paths(message.substr(start, end - start), paths),
				  kMessageLineChars);
		if (end == std::string::npos)
			return shown;
		shown += '\n';
		start = end + 1;
	}
}

std::string Box_Text(const std::string &message, const std::vector<std::string> &paths)
{
	std::vector<std::string> shown_paths;
	for (const std::string &path : paths)
		shown_paths.push_back(Printable(path));
	std::string shown = Shorten_Message(With_Full_Stop(Printable(message)), shown_paths);
	// A cut took the full stop with it, if there was one: it goes after
	// the cut, within the line.
	if (With_Full_Stop(shown) == shown)
		return shown;
	size_t last = shown.rfind('\n') + 1; // 0 with one line
	return shown.substr(0, last) +
	       With_Full_Stop(Cut_Line(shown.substr(last), kMessageLineChars - 1));
}
