// Writes the numbers of its open descriptors, in order, separated by blanks:
// shows what a child was given beyond its standard three.
#include "files.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

int main()
{
	DIR *folder = opendir("/proc/self/fd");
	if (folder == nullptr)
		return 1;
	std::vector<int> numbers;
	while (const dirent *entry = readdir(folder)) {
		if (entry->d_name[0] == '.')
			continue;
		int fd = std::atoi(entry->d_name);
		if (fd != dirfd(folder))
			numbers.push_back(fd);
	}
	closedir(folder);
	std::sort(numbers.begin(), numbers.end());
	std::string text;
	for (int fd : numbers) {
		if (!text.empty())
			text += ' ';
		text += std::to_string(fd);
	}
	return files::Write_All(files::Standard_Output(), text.data(), text.size()) ? 0 : 1;
}
