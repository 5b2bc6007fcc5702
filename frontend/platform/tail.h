// What a child says, kept as it comes: only the last bytes, so that a child
// that never stops talking costs no more than that. Each system's reader
// fills it from a thread of its own, so that a full pipe never stops the
// child and the window never waits on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace platform {

class Output_Tail {
public:
	explicit Output_Tail(size_t limit) : limit_(limit) {}

	void Append(const char *bytes, size_t size);
	// The writers are gone: nothing more will come.
	void End();
	// The last bytes, once the writers are gone or `wait_ms` has passed.
	std::string Text(int wait_ms);

private:
	const size_t limit_;
	std::mutex mutex_;
	std::condition_variable ended_;
	std::string kept_;
	bool done_ = false;
};

} // namespace platform
