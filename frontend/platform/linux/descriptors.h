// Shared by the sources of this folder only.
#pragma once

#include <utility>

namespace platform {

// Closes `fd` and marks it closed. Returns 0 or the errno of the close.
int Close_Descriptor(int &fd);

// One descriptor, closed when it goes: a start that fails half-way closes
// what it made on every path. Only for descriptors whose close loses no
// data; a file written to is closed by hand, and its close checked.
class Descriptor {
public:
	Descriptor() = default;
	explicit Descriptor(int fd) : fd_(fd) {}
	~Descriptor() { Close_Descriptor(fd_); }
	Descriptor(Descriptor &&other) noexcept : fd_(other.Release()) {}
	Descriptor &operator=(Descriptor &&other) noexcept
	{
		if (this != &other) {
			Close_Descriptor(fd_);
			fd_ = other.Release();
		}
		return *this;
	}
	Descriptor(const Descriptor &) = delete;
	Descriptor &operator=(const Descriptor &) = delete;

	int Get() const { return fd_; }
	// Hands the descriptor on; it is no longer this one's to close.
	int Release() { return std::exchange(fd_, -1); }

private:
	int fd_ = -1;
};

} // namespace platform
