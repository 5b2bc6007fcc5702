/*
 * Buffers output appended by one thread under a mutex, so another can wait for its end, or a
 * timeout, and copy the tail.
 */
#include "tail.h"

#include "platform.h"

#include <chrono>

namespace platform {

// With a limit of 100, 200 kept bytes stay; 201 are cut to the last 100.
void Output_Tail::Append(const char *bytes, size_t size)
{
	std::lock_guard<std::mutex> lock(mutex_);
	kept_.append(bytes, size);
	// Dropped in large pieces, not at every append.
	if (kept_.size() > 2 * limit_)
		kept_.erase(0, kept_.size() - limit_);
}

void Output_Tail::End()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		done_ = true;
	}
	ended_.notify_all();
}

std::string Output_Tail::Text(int wait_ms)
{
	std::unique_lock<std::mutex> lock(mutex_);
	ended_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return done_; });
	// Append may leave up to twice the limit, so the excess is cut here.
	return kept_.size() > limit_ ? kept_.substr(kept_.size() - limit_) : kept_;
}

std::string Read_Tail(const Child &child, int wait_ms)
{
	return child.tail_ ? child.tail_->Text(wait_ms) : "";
}

} // namespace platform
