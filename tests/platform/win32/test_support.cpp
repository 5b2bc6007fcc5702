/*
 * Gives each test a fresh working folder and the means to fill and inspect it, plus a second
 * process that holds a file open. SetUp makes and enters the folder and TearDown leaves and
 * deletes it, so the relative names given to the file helpers land inside it. Names arrive as
 * UTF-8 and are widened for the wide Windows calls. The holder is told apart from one still
 * starting by a pipe: a byte means the file is open, a broken pipe means the process has gone.
 */
#include "test_support.h"

#include "files.h"

#include <filesystem>
#include <stdexcept>

namespace {

// Throws because GoogleTest's ASSERT macros work only in functions returning void, and several
// callers return a value.
[[noreturn]] void Fail(const std::string &what, const std::string &name)
{
	throw std::runtime_error(what + " " + name + ": Windows error " +
				 std::to_string(GetLastError()));
}

std::wstring Current_Folder()
{
	wchar_t path[32768];
	DWORD got = GetCurrentDirectoryW(32768, path);
	// When the buffer is too small the call returns the size it needs instead of the length, so a
	// large result is a failure too.
	if (got == 0 || got >= 32768)
		Fail("cannot tell", "the working folder");
	return std::wstring(path, got);
}

// Read-only files would keep the folder from going.
void Remove_Tree(const std::wstring &root)
{
	std::error_code ignored;
	for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
	     it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
		SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
	std::filesystem::remove_all(root, ignored);
}

} // namespace

std::wstring Wide(const std::string &utf8)
{
	return files::Wide(utf8);
}

std::string Utf8(const std::wstring &wide)
{
	return files::Utf8(wide);
}

void Temp_Folder::SetUp()
{
	previous = Current_Folder();
	wchar_t root[MAX_PATH + 1];
	DWORD size = GetTempPathW(MAX_PATH + 1, root);
	if (size == 0 || size > MAX_PATH)
		Fail("cannot find", "the temporary folder");
	// GetTempPathW ends its result with a backslash, so the name follows directly. The process id
	// keeps suites running side by side apart.
	std::wstring base = std::wstring(root) + L"platform_test_\u00e4\u6f22_" +
			    std::to_wstring(GetCurrentProcessId()) + L"_";
	std::wstring made;
	for (unsigned n = 0;; ++n) {
		made = base + std::to_wstring(n);
		if (CreateDirectoryW(made.c_str(), nullptr))
			break;
		// Only a taken name is worth another number: with _0 left over, _1 is tried. Any other
		// error would come back for every number and loop forever.
		if (GetLastError() != ERROR_ALREADY_EXISTS)
			Fail("cannot make", Utf8(made));
	}
	if (!SetCurrentDirectoryW(made.c_str()))
		Fail("cannot enter", Utf8(made));
	// Read back rather than copied from made, so that it has the spelling the system reports for
	// the working folder; tests compare it as text.
	folder = Utf8(Current_Folder());
}

void Temp_Folder::TearDown()
{
	// Windows will not delete a folder that is some process's working folder, so leave first. If
	// that fails, ASSERT returns before anything is deleted.
	ASSERT_TRUE(SetCurrentDirectoryW(previous.c_str())) << "cannot return to " << Utf8(previous);
	Remove_Tree(Wide(folder));
}

void Make_File(const std::string &name, const std::string &bytes, DWORD attributes)
{
	HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
				  FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		Fail("cannot create", name);
	DWORD written = 0;
	bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
			    nullptr) &&
		  written == bytes.size();
	// Closed before either result is checked, so that a throw does not leave the file open and
	// block its removal.
	bool closed = CloseHandle(file);
	if (!ok)
		Fail("short write to", name);
	if (!closed)
		Fail("cannot close", name);
	if (attributes != 0 && !SetFileAttributesW(Wide(name).c_str(), attributes))
		Fail("cannot set the attributes of", name);
}

void Make_Folder(const std::string &name)
{
	if (!CreateDirectoryW(Wide(name).c_str(), nullptr))
		Fail("cannot make", name);
}

bool Entry_Exists(const std::string &name)
{
	// True for folders as well as files.
	return GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Read_File(const std::string &name)
{
	HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
				  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		Fail("cannot open", name);
	std::string bytes;
	char block[4096];
	DWORD got = 0;
	while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
		bytes.append(block, got);
	CloseHandle(file);
	return bytes;
}

std::string Own_Folder()
{
	wchar_t path[32768];
	DWORD got = GetModuleFileNameW(nullptr, path, 32768);
	if (got == 0 || got >= 32768)
		Fail("cannot tell", "the suite's own path");
	std::wstring own(path, got);
	return Utf8(own.substr(0, own.find_last_of(L"\\/")));
}

std::string Helper_Path(const std::string &name)
{
	return Own_Folder() + "\\helpers\\platform_helper_" + name + ".exe";
}

bool Running_Under_Wine()
{
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
	// Wine's ntdll exports this function and Windows's does not.
	return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Holder::Start(const std::string &file, bool exclusive)
{
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	HANDLE read_end = nullptr, write_end = nullptr;
	if (!CreatePipe(&read_end, &write_end, &inherit, 0))
		return "cannot make a pipe";
	// Both ends were made inheritable; only the write end is meant for the child.
	SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
	std::wstring path = Wide(Helper_Path("hold_open"));
	std::wstring command_line = L"\"" + path + L"\" \"" + Wide(file) + L"\"" +
				    (exclusive ? L" exclusive" : L"");
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdOutput = write_end;
	PROCESS_INFORMATION started = {};
	bool ok = CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE,
				 CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
	// Our copy must go, or the pipe would stay unbroken after the child ends and the loop below
	// could not notice.
	CloseHandle(write_end);
	if (!ok) {
		CloseHandle(read_end);
		return "cannot start " + Utf8(path);
	}
	CloseHandle(started.hThread);
	process = started.hProcess;
	// Generous: only there so a broken holder cannot hang the run.
	std::string why = "the holder never said it had the file open";
	// 6000 tries 10 ms apart, so about a minute at least.
	for (int tries = 0; tries < 6000; ++tries) {
		DWORD waiting = 0;
		if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr)) {
			why = "the holder ended without opening the file";
			break;
		}
		if (waiting > 0) {
			why = "";
			break;
		}
		Sleep(10);
	}
	CloseHandle(read_end);
	return why;
}

void Holder::Stop()
{
	if (process == nullptr)
		return;
	TerminateProcess(process, 1);
	// Termination is only requested above; the file is let go once the process has really ended.
	WaitForSingleObject(process, INFINITE);
	CloseHandle(process);
	// Lets the destructor call Stop again after a test has done so.
	process = nullptr;
}
