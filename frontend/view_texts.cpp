/*
 * Builds the short texts from plain values, keeping no state between calls.
 */
#include "view_texts.h"

#include "platform.h"

#include <cctype>

std::string Application_Title(const std::string &program_file)
{
	// Without a separator, npos + 1 wraps to 0 and the whole string is kept.
	std::string name =
	    program_file.substr(program_file.find_last_of(platform::kPathSeparators) + 1);
	name = name.substr(0, name.find('.'));
	for (size_t i = 1; i < name.size(); i++)
		name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
	return name;
}

std::string Several_Dropped_Note(size_t count)
{
	return std::to_string(count) + " files were dropped: this field takes the first";
}
