#include "errors.h"

#include <cctype>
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

constexpr char kEllipsis[] = "\u2026";

bool Starts_Character(char byte)
{
	// UTF-8: every byte but a continuation byte starts a character.
	return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

std::string Cut_Line(const std::string &line)
{
	size_t characters = 0;
	for (size_t i = 0; i < line.size(); ++i) {
		if (!Starts_Character(line[i]))
			continue;
		if (characters == kMessageLineChars)
			return line.substr(0, i) + kEllipsis;
		++characters;
	}
	return line;
}

} // namespace

std::string Shorten_Message(const std::string &message)
{
	std::string shown;
	size_t start = 0;
	for (size_t lines = 0;; ++lines) {
		if (lines == kMessageLines)
			return shown + kEllipsis;
		size_t end = message.find('\n', start);
		shown += Cut_Line(message.substr(start, end - start));
		if (end == std::string::npos)
			return shown;
		shown += '\n';
		start = end + 1;
	}
}

std::string Application_Title(const std::string &program_file)
{
#ifdef _WIN32
	// Windows takes either separator.
	constexpr char kSeparators[] = "\\/";
#else
	constexpr char kSeparators[] = "/";
#endif
	std::string name = program_file.substr(program_file.find_last_of(kSeparators) + 1);
	name = name.substr(0, name.find('.'));
	for (size_t i = 1; i < name.size(); i++)
		name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
	return name;
}
