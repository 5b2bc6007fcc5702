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

std::string Application_Title(const std::string &program_file)
{
	std::string name = program_file.substr(program_file.find_last_of('/') + 1);
	name = name.substr(0, name.find('.'));
	for (size_t i = 1; i < name.size(); i++)
		name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
	return name;
}
