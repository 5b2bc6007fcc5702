#include "files.h"

#include <windows.h>

#include <random>

namespace files {

namespace {

// One call moves at most this much: ReadFile and WriteFile count in DWORDs.
constexpr size_t kMaxChunk = 1u << 30;

// What Create_Beside puts after the prefix: this many of these letters.
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kNameLength = 8;

// The folder of `target`, ready for a name to follow.
std::string Folder_Before_Name(const std::string &target)
{
	std::string folder = Folder_Of(target);
	if (folder.back() != '/' && folder.back() != '\\' && folder.back() != ':')
		folder += '\\';
	return folder;
}

// Whether `name` is one that Create_Beside gives with `prefix`.
bool Is_Beside_Name(const std::string &name, const std::string &prefix)
{
	return name.size() == prefix.size() + kNameLength && name.rfind(prefix, 0) == 0 &&
	       name.find_first_not_of(kNameLetters, prefix.size()) == std::string::npos;
}

std::string Hex_Code(Error error)
{
	char text[32];
	wsprintfA(text, "error %lu", error);
	return text;
}

} // namespace

const Error kEndOfData = ERROR_HANDLE_EOF;

Error Last_Error() { return GetLastError(); }

void Set_Last_Error(Error error) { SetLastError(error); }

std::wstring Wide(std::string_view utf8)
{
	if (utf8.empty())
		return {};
	int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
	std::wstring wide(size_t(n), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
	return wide;
}

std::string Utf8(std::wstring_view wide)
{
	if (wide.empty())
		return {};
	int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
				    nullptr, nullptr);
	std::string utf8(size_t(n), '\0');
	WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr,
			    nullptr);
	return utf8;
}

// Windows ends its texts with a full stop and a line end; ours sit inside
// a sentence.
std::string Reason(Error error)
{
	wchar_t *text = nullptr;
	DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
				     FORMAT_MESSAGE_IGNORE_INSERTS,
				 nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
	if (n == 0 || !text)
		return Hex_Code(error);
	std::wstring reason(text, n);
	LocalFree(text);
	while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
				   reason.back() == L' '))
		reason.pop_back();
	if (!reason.empty() && reason.back() == L'.')
		reason.pop_back();
	return reason.empty() ? Hex_Code(error) : Utf8(reason);
}

bool Write_All(File file, const void *buf, size_t len)
{
	const char *p = static_cast<const char *>(buf);
	while (len > 0) {
		DWORD want = DWORD(len < kMaxChunk ? len : kMaxChunk);
		DWORD done = 0;
		if (!WriteFile(file, p, want, &done, nullptr))
			return false;
		// Nothing written and no error: say why all the same.
		if (done == 0) {
			SetLastError(ERROR_WRITE_FAULT);
			return false;
		}
		p += done;
		len -= done;
	}
	return true;
}

long long Read_At(File file, void *buf, size_t len, Offset offset)
{
	OVERLAPPED at{};
	at.Offset = DWORD(uint64_t(offset) & 0xffffffffu);
	at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
	DWORD got = 0;
	if (!ReadFile(file, buf, DWORD(len < kMaxChunk ? len : kMaxChunk), &got, &at))
		return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
	return got;
}

long long Read(File file, void *buf, size_t len)
{
	DWORD got = 0;
	if (!ReadFile(file, buf, DWORD(len < kMaxChunk ? len : kMaxChunk), &got, nullptr))
		return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
	return got;
}

File Open_For_Reading(const std::string &path)
{
	return CreateFileW(Wide(path).c_str(), GENERIC_READ,
			   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Close(File file) { return CloseHandle(file) != 0; }

bool Sync(File file) { return FlushFileBuffers(file) != 0; }

bool Remove(const std::string &path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool Replace(const std::string &from, const std::string &to)
{
	return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
			   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The copy is fast enough without either on Windows' file systems.
void Reserve(File, Offset) {}
void Start_Writeback(File) {}

File Standard_Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void Fill_Closed_Standard_Streams() {}

File Standard_Error() { return GetStdHandle(STD_ERROR_HANDLE); }

bool Write_Text(File file, std::string_view text)
{
	std::string lines;
	for (char c : text) {
		if (c == '\n')
			lines += '\r';
		lines += c;
	}
	DWORD mode;
	// A console shows UTF-16 whatever its code page; anything else gets
	// the bytes as they are, in UTF-8.
	if (!GetConsoleMode(file, &mode))
		return Write_All(file, lines.data(), lines.size());
	std::wstring wide = Wide(lines);
	const wchar_t *p = wide.data();
	size_t left = wide.size();
	while (left > 0) {
		DWORD done = 0;
		if (!WriteConsoleW(file, p, DWORD(left < 8192 ? left : 8192), &done, nullptr) ||
		    done == 0)
			return false;
		p += done;
		left -= done;
	}
	return true;
}

void Print_Text(std::string_view text)
{
	Write_Text(Standard_Output(), text);
}

bool Asks_For_Help(std::string_view arg)
{
	// No file can be named "/?" there.
	return arg == "--help" || arg == "/?";
}

std::string Folder_Of(const std::string &path)
{
	std::string::size_type slash = path.find_last_of("/\\");
	bool drive = path.size() >= 2 && path[1] == ':';
	if (slash == std::string::npos)
		return drive ? path.substr(0, 2) + "." : ".";
	// The root of a drive, or of the current one.
	if (slash == 0 || (drive && slash == 2))
		return path.substr(0, slash + 1);
	return path.substr(0, slash);
}

File Create_Beside(const std::string &target, const char *prefix, std::string &temp_path)
{
	return Create_Beside(target, prefix, temp_path, 0, nullptr);
}

File Create_Beside(const std::string &target, const char *prefix, std::string &temp_path,
		   unsigned long more_access, void *security)
{
	static std::random_device random;
	std::string folder = Folder_Before_Name(target);
	for (int tries = 0; tries < 100; tries++) {
		temp_path = folder + prefix;
		for (size_t i = 0; i < kNameLength; i++)
			temp_path += kNameLetters[random() % (sizeof kNameLetters - 1)];
		// Only uniqueness matters, and CREATE_NEW guards it. Shared with
		// nobody: no one else has any business with it.
		SECURITY_ATTRIBUTES sa{sizeof sa, security, FALSE};
		HANDLE h = CreateFileW(Wide(temp_path).c_str(), GENERIC_WRITE | more_access, 0, &sa,
				       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
		if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
			return h;
	}
	return INVALID_HANDLE_VALUE;
}

void Remove_Unheld_Beside(const std::string &target, const char *prefix)
{
	std::string folder = Folder_Before_Name(target);
	WIN32_FIND_DATAW found;
	HANDLE search = FindFirstFileW(Wide(folder + prefix + "*").c_str(), &found);
	if (search == INVALID_HANDLE_VALUE)
		return;
	do {
		std::string name = Utf8(found.cFileName);
		if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Is_Beside_Name(name, prefix))
			DeleteFileW(Wide(folder + name).c_str());
	} while (FindNextFileW(search, &found));
	FindClose(search);
}

} // namespace files
