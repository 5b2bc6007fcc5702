// Shared by the sources of this folder only. The header speaks UTF-8; Windows
// is asked in UTF-16 only, so that a name outside the code page works.
#pragma once

#include "files.h"

#include <windows.h>

#include <string>
#include <utility>

namespace platform {

// The errno the window knows for a Windows error code.
int Errno_From(DWORD error);

// Closes `handle` unless it is already closed, and marks it closed. Closing
// the handles this layer keeps loses no data, so a failure is not reported.
void Close_Handle(void *&handle);

// One handle, closed when it goes: a start that fails half-way closes what
// it made on every path.
class Owned_Handle {
public:
	Owned_Handle() = default;
	explicit Owned_Handle(void *handle) : handle_(handle) {}
	~Owned_Handle() { Close_Handle(handle_); }
	Owned_Handle(Owned_Handle &&other) noexcept : handle_(other.Release()) {}
	Owned_Handle &operator=(Owned_Handle &&other) noexcept
	{
		if (this != &other) {
			Close_Handle(handle_);
			handle_ = other.Release();
		}
		return *this;
	}
	Owned_Handle(const Owned_Handle &) = delete;
	Owned_Handle &operator=(const Owned_Handle &) = delete;

	void *Get() const { return handle_; }
	// Hands the handle on; it is no longer this one's to close.
	void *Release() { return std::exchange(handle_, nullptr); }

private:
	void *handle_ = nullptr;
};

} // namespace platform
