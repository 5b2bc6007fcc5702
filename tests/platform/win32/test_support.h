// Every test runs in a fresh folder of its own, as its working folder, with a
// name outside any code page so that each call is seen to take UTF-8 paths.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

class Temp_Folder : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	std::string folder; // the working folder during the test, in UTF-8

private:
	std::wstring previous;
};

// These throw std::runtime_error with the reason when they fail, which
// GoogleTest reports as the test's failure. Names are UTF-8.
void Make_File(const std::string &name, const std::string &bytes, DWORD attributes = 0);
void Make_Folder(const std::string &name);
bool Entry_Exists(const std::string &name);
std::string Read_File(const std::string &name);

std::wstring Wide(const std::string &utf8);
std::string Utf8(const std::wstring &wide);

// The folder of the running suite, and the path of a helper program there.
std::string Own_Folder();
std::string Helper_Path(const std::string &name);

// Wine runs these tests here; where it differs from Windows, a test that
// Wine cannot show is skipped under it, and only under it.
bool Running_Under_Wine();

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
