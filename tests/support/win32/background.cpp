// A program in the background on Windows: files of the test's own for its
// output, which can be read while it runs.
#include "files.h"
#include "scratch.h"

#include <windows.h>

namespace testing_support {

namespace {

std::string Plain(std::string text)
{
	// Each search starts from the beginning, so a run of carriage returns before a newline goes
	// entirely: "a\r\r\n" becomes "a\r\n", then "a\n". A lone "\r" stays.
	for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
		text.erase(at, 1);
	return text;
}

HANDLE Create_Inheritable(const std::filesystem::path &path)
{
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	// Sharing lets the test read the file while the program still has it open for writing.
	return CreateFileW(path.c_str(), GENERIC_WRITE,
			   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
			   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

Background_Program::Background_Program(const std::string &program,
				       const std::vector<std::string> &args,
				       const std::filesystem::path &folder)
{
	// These close when the constructor ends; the program keeps writing through the handles it
	// inherited.
	Owned_Handle out(Create_Inheritable(texts_.path() / "out"));
	Owned_Handle err(Create_Inheritable(texts_.path() / "err"));
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdOutput = out.Get();
	startup.hStdError = err.Get();
	std::wstring path = files::Wide(program);
	std::vector<std::wstring> wide;
	for (const std::string &arg : args)
		wide.push_back(files::Wide(arg));
	std::wstring line = files::Make_Command_Line(path, wide);
	PROCESS_INFORMATION process = {};
	// On failure nothing is thrown: process_ stays empty, and Started() tells the test.
	if (files::Create_Process(path.c_str(), line.data(), true, 0, folder.c_str(), &startup,
				  &process)) {
		Owned_Handle thread(process.hThread);
		process_.Reset(process.hProcess);
	}
}

Background_Program::~Background_Program()
{
	if (!process_.Valid())
		return;
	End_Now();
	// Termination is only requested by End_Now, so this waits for the real end. The members go
	// after this body, and texts_ must not be removed while the program still has its output files
	// open.
	WaitForSingleObject(process_.Get(), INFINITE);
}

bool Background_Program::Started() const
{
	return process_.Valid();
}

std::string Background_Program::Error_So_Far()
{
	return Plain(Read_Text(texts_.path() / "err").value_or(""));
}

std::string Background_Program::Output()
{
	return Plain(Read_Text(texts_.path() / "out").value_or(""));
}

std::optional<int> Background_Program::Wait(int seconds)
{
	// Zero seconds only looks, without waiting. A program that never started also gives nothing.
	if (!process_.Valid() ||
	    WaitForSingleObject(process_.Get(), static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0)
		return std::nullopt;
	DWORD code = 0;
	GetExitCodeProcess(process_.Get(), &code);
	return static_cast<int>(code);
}

void Background_Program::End_Now()
{
	// The look with no wait leaves a program that has already ended alone; one ended here gets
	// exit status 1.
	if (process_.Valid() && WaitForSingleObject(process_.Get(), 0) != WAIT_OBJECT_0)
		TerminateProcess(process_.Get(), 1);
}

} // namespace testing_support
