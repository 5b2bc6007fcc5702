#include "output.h"
#include "nt_path.h"

#include <windows.h>

#include <cstddef>
#include <vector>

namespace corvane {

namespace {

constexpr char kTempPrefix[] = ".Corvane-";

// Held over the moments when a file of ours stands in a folder without
// being delete-pending: between its making and its marking, and between
// the clearing of the mark and the rename. A console event waits for such
// a moment to pass, then ends the program with the lock held, so that the
// system removes whatever is still delete-pending.
SRWLOCK unmarked = SRWLOCK_INIT;

// Ctrl+C, Ctrl+Break, the console's closing, logoff and shutdown end the
// program as Windows' own handler does, with the status it gives, which
// Wine's handler does not: 0 there would say that the MDL was written.
BOOL WINAPI End_On_Console_Event(DWORD)
{
	AcquireSRWLockExclusive(&unmarked);
	ExitProcess(STATUS_CONTROL_C_EXIT);
}

files::Error Set_Delete_Pending(HANDLE file, bool pending)
{
	FILE_DISPOSITION_INFO disposition{pending};
	return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
					  sizeof disposition)
		   ? 0
		   : GetLastError();
}

File_Id Id_Of(const BY_HANDLE_FILE_INFORMATION &info)
{
	return {info.dwVolumeSerialNumber,
		std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// Where an open path leads, links followed: the temporary file is made
// beside the file that is finally written, and the link left as it is.
// Windows marks a link as a reparse point; Wine shows a Unix link as the
// file it leads to, so every path is asked. Where the system cannot say, a
// path that is no link stays as it is, and a link, which the rename would
// replace, is refused.
files::Error Find_Final_Path(HANDLE h, std::wstring &path)
{
	std::wstring final(32768, L'\0');
	DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()),
					    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
	if (n > 0 && n < final.size()) {
		final.resize(n);
		path = final;
		return 0;
	}
	DWORD err = n == 0 ? GetLastError() : DWORD(ERROR_FILENAME_EXCED_RANGE);
	DWORD attributes = GetFileAttributesW(path.c_str());
	if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
		return err;
	return 0;
}

// The node at path, opened only to look at: folders too, and devices
// without a wait.
files::Error Look_At(const std::wstring &path, Output_Node &node)
{
	HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
			       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return GetLastError();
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
		err = Find_Final_Path(h, node.path);
	}
	CloseHandle(h);
	return err;
}

bool Under_Wine()
{
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
	return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Nothing opens at the path, yet a link may stand there that leads to no
// file yet, which the rename would replace. Windows sees one as a reparse
// point; Wine shows a Unix link that leads nowhere to no look but a create.
// So the file is made as a plain write would make it, through any such
// link, only to learn where it is, and removed again at once; shared with
// nobody, and delete-pending before anything else can happen to it. One
// with bytes in it was made by someone else meanwhile: an earlier output
// now. (Wine says that a file made through a link was there before.)
files::Error Find_New_Output(Output_Node &node)
{
	if (GetFileAttributesW(node.path.c_str()) == INVALID_FILE_ATTRIBUTES && !Under_Wine())
		return 0;
	AcquireSRWLockExclusive(&unmarked);
	HANDLE h = CreateFileW(node.path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
			       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	files::Error err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
	LARGE_INTEGER size{};
	bool made = err == 0 && GetFileSizeEx(h, &size) && size.QuadPart == 0 &&
		    Set_Delete_Pending(h, true) == 0;
	ReleaseSRWLockExclusive(&unmarked);
	if (err != 0)
		return err;
	err = Find_Final_Path(h, node.path);
	CloseHandle(h);
	if (err != 0 || made)
		return err;
	return Look_At(node.path, node);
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

// The earlier file's access list, as a security descriptor to make the
// replacement with: its own entries, and, unless it is protected, those it
// inherits, which the replacement inherits alike from the same folder. Who
// may read the output stays as it was. Wine keeps a file's rights as its
// Unix mode and turns an access list given to a file back into a mode that
// gives the group the owner's bits and execute wherever there is read:
// 0600 would come back as 0770, 0644 as 0775. There the new file gets what
// a plain create gives.
files::Error Read_Rights(const std::wstring &path, std::vector<unsigned char> &rights)
{
	if (Under_Wine())
		return 0;
	HANDLE h = CreateFileW(path.c_str(), READ_CONTROL,
			       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return GetLastError();
	DWORD size = 0;
	GetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
	rights.resize(size);
	files::Error err = size > 0 && GetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION,
							      rights.data(), size, &size)
			       ? 0
			       : GetLastError();
	CloseHandle(h);
	if (err != 0)
		rights.clear();
	return err;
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

// The temporary file is delete-pending from its making until it is put in
// place, so that however the program ends before that, the system removes
// it, as Linux does an unnamed file; only End task in the moment between
// its making and its marking can leave it, for the next run to remove.
files::Error Create_Temp(Output &out, void *rights)
{
	std::string temp;
	// End task between a temporary's making and its marking leaves it,
	// for the next run to remove.
	files::Remove_Unheld_Beside(files::Utf8(out.path), kTempPrefix);
	AcquireSRWLockExclusive(&unmarked);
	out.file = files::Create_Beside(files::Utf8(out.path), kTempPrefix, temp, DELETE, rights);
	files::Error err = out.file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
	if (err == 0 && (err = Set_Delete_Pending(out.file, true)) != 0) {
		CloseHandle(out.file);
		out.file = INVALID_HANDLE_VALUE;
		DeleteFileW(files::Wide(temp).c_str());
	}
	ReleaseSRWLockExclusive(&unmarked);
	return err;
}

files::Error Open_Replacement(const Output_Node &node, bool is_input, Output &out)
{
	out.way = Output_Way::replace;
	std::vector<unsigned char> rights;
	if (node.exists)
		if (files::Error err = Read_Rights(node.path, rights))
			return err;
	files::Error err = Create_Temp(out, rights.empty() ? nullptr : rights.data());
	if (err == 0)
		return node.exists ? Copy_Attributes(node, out.file) : 0;
	// A folder that takes no new file may still let its files be
	// rewritten; the input, though, would be cut before it is read.
	if (node.exists && !is_input && err == ERROR_ACCESS_DENIED)
		return Open_In_Place(out);
	return err;
}


files::Error Rename_Over(HANDLE file, const std::wstring &path)
{
	std::wstring name = Nt_Path(path);
	size_t bytes = name.size() * sizeof(wchar_t);
	std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes +
					  sizeof(wchar_t));
	auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
	rename->ReplaceIfExists = TRUE;
	rename->FileNameLength = DWORD(bytes);
	name.copy(rename->FileName, name.size());
	return SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size()))
		   ? 0
		   : GetLastError();
}

// Readers see the earlier file or the new one, never a part. Only a kill
// between the two calls leaves the file, whole, under its temporary name,
// for the next run to remove; a failed rename leaves it delete-pending
// again.
files::Error Put_In_Place(const Output &out)
{
	AcquireSRWLockExclusive(&unmarked);
	files::Error err = Set_Delete_Pending(out.file, false);
	if (err == 0 && (err = Rename_Over(out.file, out.path)) != 0)
		Set_Delete_Pending(out.file, true);
	ReleaseSRWLockExclusive(&unmarked);
	return err;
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

void Set_Up_Signals() { SetConsoleCtrlHandler(End_On_Console_Event, TRUE); }

files::Error Find_Output(const char *path, Output_Node &node)
{
	node.path = files::Wide(path);
	// As CreateFileW has it: an empty path names nothing.
	if (node.path.empty())
		return ERROR_PATH_NOT_FOUND;
	files::Error err = Look_At(node.path, node);
	if (err != ERROR_FILE_NOT_FOUND)
		return err;
	node.exists = false;
	return Find_New_Output(node);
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

// The replacement is renamed through its handle, so it is closed only
// once in place: whole and flushed by then, but a failed close still
// fails the run.
files::Error Finish_Output(Output &out)
{
	files::Error err = 0;
	// Devices have nothing to flush, and some say so.
	if (!FlushFileBuffers(out.file) && out.way != Output_Way::direct)
		err = GetLastError();
	if (err == 0 && out.way == Output_Way::replace)
		err = Put_In_Place(out);
	// A failed close is a failed write.
	if (!CloseHandle(out.file) && err == 0)
		err = GetLastError();
	out.file = INVALID_HANDLE_VALUE;
	return err;
}

// A temporary file goes with its handle, delete-pending.
void Discard_Output(Output &out)
{
	if (out.file != INVALID_HANDLE_VALUE)
		CloseHandle(out.file);
	out.file = INVALID_HANDLE_VALUE;
}

std::wstring Nt_Path(const std::wstring &path)
{
	DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
	std::wstring full(n, L'\0');
	if (n == 0 || (n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr)) >= full.size())
		full = path;
	else
		full.resize(n);
	if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
		return L"\\??\\" + full.substr(4);
	if (full.rfind(L"\\\\", 0) == 0)
		return L"\\??\\UNC\\" + full.substr(2);
	return L"\\??\\" + full;
}

} // namespace corvane
