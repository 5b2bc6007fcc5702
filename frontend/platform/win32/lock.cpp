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

Lock_Result Lock_Working_Folder(Folder_Lock &lock)
{
	// No sharing: a second open fails for as long as this handle lives.
	// Not inherited: a child that lingers must not hold the folder.
	HANDLE file = CreateFileW(kLockFile, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
				  OPEN_ALWAYS,
				  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
				      FILE_FLAG_DELETE_ON_CLOSE,
				  nullptr);
	if (file != INVALID_HANDLE_VALUE) {
		lock = Folder_Lock(file);
		return Lock_Result::taken;
	}
	// Anything else (a folder that takes no new file, say) leaves the run
	// to go on as it always has.
	return GetLastError() == ERROR_SHARING_VIOLATION ? Lock_Result::busy
							 : Lock_Result::unsupported;
}

} // namespace platform
