#include "platform.h"
#include "wide.h"

namespace platform {

namespace {

constexpr wchar_t kLockFile[] = L"Pemberlin.lock";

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
// which is going as it closes), something of the user's, which is never
// taken, changed or removed, or a folder that takes no new file. "taken"
// where nothing stands there any more: the create may be tried again.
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
	HANDLE file = CreateFileW(kLockFile, GENERIC_READ,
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
	// Nobody holds it: it is no run's lock.
	CloseHandle(file);
	reason = "Pemberlin.lock there is a file of yours: move or rename it";
	return Lock_Result::refused;
}

} // namespace

Lock_Result Lock_Working_Folder(Folder_Lock &lock, std::string &reason)
{
	// A few tries: the holder may let go between a try and the look at
	// what stands in the way (Tell_What_Stands says "taken" then).
	for (int attempt = 0; attempt < 3; ++attempt) {
		// A new file, never one that stands there: that would be the
		// user's. No sharing: a second open fails for as long as this
		// handle lives. Not inherited: a child that lingers must not
		// hold the folder.
		HANDLE file = CreateFileW(kLockFile, GENERIC_READ | GENERIC_WRITE | DELETE, 0,
					  nullptr, CREATE_NEW,
					  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
					      FILE_FLAG_DELETE_ON_CLOSE,
					  nullptr);
		if (file != INVALID_HANDLE_VALUE) {
			lock = Folder_Lock(file);
			return Lock_Result::taken;
		}
		DWORD error = GetLastError();
		if (error == ERROR_SHARING_VIOLATION)
			return Lock_Result::busy;
		if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
		    error != ERROR_ACCESS_DENIED) {
			// A folder that takes no new file, say.
			reason = files::Reason(error);
			return Lock_Result::unsupported;
		}
		Lock_Result found = Tell_What_Stands(error, reason);
		if (found != Lock_Result::taken)
			return found;
	}
	return Lock_Result::busy;
}

} // namespace platform
