// The helper programs beside the suite, and one of them holding a file open.
#pragma once

#include <windows.h>

#include <string>

// The folder of the running suite, and the path of a helper program there.
std::string Own_Folder();
std::string Helper_Path(const std::string &name);

// Another process holding a file open for writing, for as long as this lives.
class Holder {
public:
	Holder() = default;
	~Holder() { Stop(); }
	Holder(const Holder &) = delete;
	Holder &operator=(const Holder &) = delete;

	// Returns "" once the holder has the file open, else why it has not.
	std::string Start(const std::string &file, bool exclusive = false);
	void Stop();

private:
	HANDLE process = nullptr;
};
