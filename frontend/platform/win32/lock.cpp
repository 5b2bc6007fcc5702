#include "platform.h"
#include "wide.h"

#include <cstring>

namespace platform {

namespace {

constexpr wchar_t kLockFile[] = L"Pemberlin.lock";

// An exclusive lock on the file's first byte, never waiting. Under Wine it
// is a POSIX record lock on the file, which a Linux Pemberlin takes on the
// same file: the two take turns.
bool Lock_First_Byte(HANDLE file)
{
	OVERLAPPED at = {};
	return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

bool Holds_Mark(HANDLE file)
{
	char text[sizeof kLockMark] = {};
	DWORD got = 0;
	return ReadFile(file, text, sizeof text, &got, nullptr) && got == sizeof kLockMark - 1 &&
	       std::memcmp(text, kLockMark, sizeof kLockMark - 1) == 0;
}

// Marks the file to go once its last handle closes, as the system does
// however the program ends.
bool Delete_On_Close(HANDLE file)
{
	FILE_DISPOSITION_INFO disposition = {};
	disposition.DeleteFile = TRUE;
	return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
					  sizeof disposition);
}

// The lock made new, or one a killed run left taken over: shared with
// nobody, locked, marked and deleted on close. INVALID_HANDLE_VALUE with
// the error set where it cannot be.
//
// Locked before it is marked, and given to the system to delete only once
// it is locked: a marked file that nobody locks is a killed run's, which a
// Linux run under the same folder takes over; until then a close must
// never take what that run may hold.
HANDLE Open_Lock(DWORD disposition)
{
	// No sharing: a second open fails for as long as this handle lives.
	// Not inherited: a child that lingers must not hold the folder.
	HANDLE file = CreateFileW(kLockFile, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
				  disposition, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY,
				  nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return file;
	bool made = disposition == CREATE_NEW;
	if (!Lock_First_Byte(file)) {
		DWORD error = GetLastError();
		// One made new and still unmarked is ours alone to remove.
		if (made)
			Delete_On_Close(file);
		CloseHandle(file);
		SetLastError(error);
		return INVALID_HANDLE_VALUE;
	}
	DWORD written = 0;
	if (made)
		WriteFile(file, kLockMark, sizeof kLockMark - 1, &written, nullptr);
	if (!Delete_On_Close(file)) {
		DWORD error = GetLastError();
		CloseHandle(file);
		SetLastError(error);
		return INVALID_HANDLE_VALUE;
	}
	return file;
}

} // namespace

Folder_Lock &Folder_Lock::operator=(Folder_Lock &&other) noexcept
{
	if (this != &other) {
		Release();
		file_ = other.file_;
		other.file_ = nullptr;
	}
	return *this;
}

void Folder_Lock::Release()
{
	// Nothing was written to it, and it goes as it closes.
	Close_Handle(file_);
}

namespace {

// What made a create of the lock, which must make the file new, fail with
// `create_error`: another run's lock, which it holds shared with nobody (or
// which is going as it closes, or, under Wine, a Linux run's, which it
// holds locked), something of the user's, which is never taken, changed or
// removed, or a folder that takes no new file. "taken" where nothing stands
// there any more, or only what a killed run left: the open may be tried
// again.
Lock_Result Tell_What_Stands(DWORD create_error, std::string &reason)
{
	DWORD attributes = GetFileAttributesW(kLockFile);
	if (attributes == INVALID_FILE_ATTRIBUTES) {
		DWORD error = GetLastError();
		if (error == ERROR_FILE_NOT_FOUND && create_error == ERROR_ACCESS_DENIED) {
			reason = files::Reason(create_error);
			return Lock_Result::unsupported;
		}
		if (error == ERROR_FILE_NOT_FOUND)
			return Lock_Result::taken;
		// A lock deleted on its close, its name not yet gone.
		if (error == ERROR_ACCESS_DENIED)
			return Lock_Result::busy;
		reason = files::Reason(error);
		return Lock_Result::unsupported;
	}
	if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
		reason = "Pemberlin.lock there is a folder of yours: move or rename it";
		return Lock_Result::refused;
	}
	HANDLE file = CreateFileW(kLockFile, GENERIC_READ | GENERIC_WRITE,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		DWORD error = GetLastError();
		if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
			return Lock_Result::busy;
		if (error == ERROR_FILE_NOT_FOUND)
			return Lock_Result::taken;
		reason = files::Reason(error);
		return Lock_Result::unsupported;
	}
	// Locked: a Linux Pemberlin's, under Wine, which shares the file with
	// anyone but holds its lock.
	if (!Lock_First_Byte(file)) {
		CloseHandle(file);
		return Lock_Result::busy;
	}
	bool left_by_a_run = Holds_Mark(file);
	CloseHandle(file);
	if (left_by_a_run) {
		reason.clear();
		return Lock_Result::taken;
	}
	reason = "Pemberlin.lock there is a file of yours: move or rename it";
	return Lock_Result::refused;
}

} // namespace

Lock_Result Lock_Working_Folder(Folder_Lock &lock, std::string &reason)
{
	// A few tries: the holder may let go between a try and the look at
	// what stands in the way (Tell_What_Stands says "taken" then).
	bool taking_over = false;
	for (int attempt = 0; attempt < 3; ++attempt) {
		// A new file, never one that stands there: that would be the
		// user's, unless a killed run left it with its mark.
		HANDLE file = Open_Lock(taking_over ? OPEN_EXISTING : CREATE_NEW);
		if (file != INVALID_HANDLE_VALUE) {
			lock = Folder_Lock(file);
			return Lock_Result::taken;
		}
		DWORD error = GetLastError();
		if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
			return Lock_Result::busy;
		if (taking_over && error == ERROR_FILE_NOT_FOUND) {
			taking_over = false;
			continue;
		}
		if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
		    error != ERROR_ACCESS_DENIED) {
			// A folder that takes no new file, say.
			reason = files::Reason(error);
			return Lock_Result::unsupported;
		}
		Lock_Result found = Tell_What_Stands(error, reason);
		if (found != Lock_Result::taken)
			return found;
		// Gone since, or a killed run's: tried again, as found.
		taking_over = GetFileAttributesW(kLockFile) != INVALID_FILE_ATTRIBUTES;
	}
	return Lock_Result::busy;
}

} // namespace platform
