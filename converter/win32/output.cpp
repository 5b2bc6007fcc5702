#include "output.h"

#include <windows.h>

namespace corvane {

namespace {

constexpr char kTempPrefix[] = ".Corvane-";

// The temporary file that Ctrl+C or a closing console must remove, if
// there is one. The handler runs on a thread of its own while the program
// goes on, so the flag is down while the name changes: it never reads
// half a name.
wchar_t temp_for_handler[32768];
volatile LONG have_temp = 0;

BOOL WINAPI Remove_Temp_On_Event(DWORD)
{
	// Open for writing, the file goes once the program has ended; it was
	// opened with FILE_SHARE_DELETE for this.
	if (have_temp)
		DeleteFileW(temp_for_handler);
	// The default handler then ends the program as usual.
	return FALSE;
}

void Remember_Temp(const std::wstring &path)
{
	if (path.size() >= sizeof temp_for_handler / sizeof *temp_for_handler)
		return;
	have_temp = 0;
	MemoryBarrier();
	path.copy(temp_for_handler, path.size());
	temp_for_handler[path.size()] = L'\0';
	MemoryBarrier();
	have_temp = 1;
}

void Forget_Temp() { have_temp = 0; }

File_Id Id_Of(const BY_HANDLE_FILE_INFORMATION &info)
{
	return {info.dwVolumeSerialNumber,
		std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// Where a link or junction leads: the temporary file must be made beside
// the file that is finally written, and the link left as it is.
std::wstring Final_Path(HANDLE h, const std::wstring &path)
{
	DWORD attributes = GetFileAttributesW(path.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
		return path;
	std::wstring final(32768, L'\0');
	DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()),
					    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
	if (n == 0 || n >= final.size())
		return path;
	final.resize(n);
	return final;
}

// The replacement is hidden, or a system file, as the file it replaces
// was, as a replaced file's mode is kept on POSIX.
files::Error Copy_Attributes(const Output_Node &node, HANDLE file)
{
	constexpr DWORD kKept =
	    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
	FILE_BASIC_INFO basic{};
	// Times left at zero stay as they are. New content is for the next
	// backup to take, whatever the earlier file's archive mark said.
	basic.FileAttributes = (node.attributes & kKept) | FILE_ATTRIBUTE_ARCHIVE;
	return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)
		   ? 0
		   : GetLastError();
}

files::Error Open_Direct(Output &out)
{
	out.way = Output_Way::direct;
	out.file = CreateFileW(out.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
			       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	return out.file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

files::Error Open_In_Place(Output &out)
{
	out.way = Output_Way::in_place;
	out.file = CreateFileW(out.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
			       TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	return out.file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

files::Error Open_Replacement(const Output_Node &node, bool is_input, Output &out)
{
	out.way = Output_Way::replace;
	out.replaces = node.exists;
	std::string temp;
	out.file = files::Create_Beside(files::Utf8(out.path), kTempPrefix, temp);
	if (out.file != INVALID_HANDLE_VALUE) {
		out.temp_path = files::Wide(temp);
		out.named = true;
		Remember_Temp(out.temp_path);
		return node.exists ? Copy_Attributes(node, out.file) : 0;
	}
	DWORD err = GetLastError();
	// A folder that takes no new file may still let its files be
	// rewritten; the input, though, would be cut before it is read.
	if (node.exists && !is_input && err == ERROR_ACCESS_DENIED)
		return Open_In_Place(out);
	return err;
}

// Wine's ReplaceFileW takes full paths only.
std::wstring Full_Path(const std::wstring &path)
{
	DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
	std::wstring full(n, L'\0');
	if (n == 0 || (n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr)) >= full.size())
		return path;
	full.resize(n);
	return full;
}

// Readers see the earlier file or the new one, never a part. An earlier
// file hands the new one its owner and permissions, as it does on POSIX;
// a new name gets the folder's.
files::Error Put_In_Place(const Output &out)
{
	if (out.replaces &&
	    ReplaceFileW(Full_Path(out.path).c_str(), Full_Path(out.temp_path).c_str(), nullptr,
			 REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
			 nullptr))
		return 0;
	// Gone meanwhile: then there is nothing to keep.
	if (out.replaces && GetLastError() != ERROR_FILE_NOT_FOUND)
		return GetLastError();
	if (!MoveFileExW(out.temp_path.c_str(), out.path.c_str(),
			 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
		return GetLastError();
	return 0;
}

void Remove_Temp(Output &out)
{
	Forget_Temp();
	DWORD kept = GetLastError();
	DeleteFileW(out.temp_path.c_str());
	SetLastError(kept);
	out.named = false;
}

} // namespace

files::Error Open_Input(const char *path, Input &in)
{
	in.file = CreateFileW(files::Wide(path).c_str(), GENERIC_READ,
			      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (in.file == INVALID_HANDLE_VALUE)
		return GetLastError();
	BY_HANDLE_FILE_INFORMATION info;
	LARGE_INTEGER size;
	// Only a file on a disk opens as a file where these names come from.
	if (GetFileType(in.file) != FILE_TYPE_DISK || !GetFileInformationByHandle(in.file, &info) ||
	    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(in.file, &size)) {
		Close_Input(in);
		return ERROR_INVALID_HANDLE;
	}
	in.size = size.QuadPart;
	in.id = Id_Of(info);
	return 0;
}

void Close_Input(Input &in)
{
	if (in.file != INVALID_HANDLE_VALUE)
		CloseHandle(in.file);
	in.file = INVALID_HANDLE_VALUE;
}

void Set_Up_Signals() { SetConsoleCtrlHandler(Remove_Temp_On_Event, TRUE); }

files::Error Find_Output(const char *path, Output_Node &node)
{
	node.path = files::Wide(path);
	// As CreateFileW has it: an empty path names nothing.
	if (node.path.empty())
		return ERROR_PATH_NOT_FOUND;
	// Opened only to look at: folders too, and devices without a wait.
	HANDLE h = CreateFileW(node.path.c_str(), FILE_READ_ATTRIBUTES,
			       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE) {
		DWORD err = GetLastError();
		node.exists = false;
		return err == ERROR_FILE_NOT_FOUND ? 0 : err;
	}
	node.exists = true;
	files::Error err = 0;
	BY_HANDLE_FILE_INFORMATION info;
	if (GetFileType(h) != FILE_TYPE_DISK) {
		node.device = true;
	} else if (!GetFileInformationByHandle(h, &info)) {
		err = GetLastError();
	} else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
		// What Windows itself says to a folder opened for writing.
		err = ERROR_ACCESS_DENIED;
	} else {
		node.id = Id_Of(info);
		node.read_only = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
		node.attributes = info.dwFileAttributes;
		node.path = Final_Path(h, node.path);
	}
	CloseHandle(h);
	return err;
}

files::Error Open_Output(Output_Node &node, bool is_input, Output &out)
{
	out.path = node.path;
	if (node.device)
		return Open_Direct(out);
	// What a plain write would be refused, the replacement is refused
	// too, though moving a file over a read-only one could succeed.
	if (node.exists && node.read_only)
		return ERROR_ACCESS_DENIED;
	return Open_Replacement(node, is_input, out);
}

files::Error Finish_Output(Output &out)
{
	files::Error err = 0;
	// Devices have nothing to flush, and some say so.
	if (!FlushFileBuffers(out.file) && out.way != Output_Way::direct)
		err = GetLastError();
	// A failed close is a failed write.
	if (!CloseHandle(out.file) && err == 0)
		err = GetLastError();
	out.file = INVALID_HANDLE_VALUE;
	if (err == 0 && out.way == Output_Way::replace)
		err = Put_In_Place(out);
	if (err != 0) {
		Discard_Output(out);
		return err;
	}
	out.named = false;
	Forget_Temp();
	return 0;
}

void Discard_Output(Output &out)
{
	if (out.file != INVALID_HANDLE_VALUE)
		CloseHandle(out.file);
	out.file = INVALID_HANDLE_VALUE;
	if (out.named)
		Remove_Temp(out);
}

} // namespace corvane
