#include "tail_reader.h"

#include "platform.h"
#include "tail.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

namespace platform {

namespace {

// Reads a pipe into a tail until every writer has closed it, or until it is
// told to stop, which it hears on an event descriptor of its own.
class Tail_Reader {
public:
	// Takes the pipe's read end and the event that stops it. Returns 0
	// or an errno; should the thread not start, both are closed.
	int Start(Descriptor pipe, Descriptor stop)
	{
		pipe_ = std::move(pipe);
		stop_ = std::move(stop);
		pthread_attr_t attr;
		if (int err = pthread_attr_init(&attr))
			return err;
		// A few frames and the block: the default 8 MiB would only
		// cost mapping.
		int err = pthread_attr_setstacksize(&attr, kStack);
		if (err == 0)
			err = pthread_create(&thread_, &attr, &Tail_Reader::Run, this);
		pthread_attr_destroy(&attr);
		started_ = err == 0;
		return err;
	}
	~Tail_Reader()
	{
		if (!started_)
			return;
		uint64_t one = 1;
		if (write(stop_.Get(), &one, sizeof one) < 0) {
			// An event descriptor takes a write until its count is
			// full, which one stop never makes it.
		}
		pthread_join(thread_, nullptr);
	}

	Output_Tail tail{kTailLimit};

private:
	static constexpr size_t kBlock = 16384;
	static constexpr size_t kStack = 64 * 1024 + kBlock;

	static void *Run(void *reader)
	{
		static_cast<Tail_Reader *>(reader)->Read_Until_End();
		return nullptr;
	}

	void Read_Until_End()
	{
		char block[kBlock];
		for (;;) {
			pollfd wait[2] = {{pipe_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
			if (poll(wait, 2, -1) < 0) {
				if (errno == EINTR)
					continue;
				break;
			}
			if (wait[1].revents != 0)
				return;
			ssize_t got = read(pipe_.Get(), block, sizeof block);
			if (got < 0 && (errno == EINTR || errno == EAGAIN))
				continue;
			if (got <= 0)
				break;
			tail.Append(block, static_cast<size_t>(got));
		}
		tail.End();
	}

	Descriptor pipe_;
	Descriptor stop_;
	pthread_t thread_{};
	bool started_ = false;
};

} // namespace

int Start_Tail_Reader(Descriptor pipe, std::shared_ptr<Output_Tail> &tail)
{
	int stop = eventfd(0, EFD_CLOEXEC);
	if (stop < 0)
		return errno;
	try {
		auto reader = std::make_shared<Tail_Reader>();
		if (int err = reader->Start(std::move(pipe), Descriptor(stop)))
			return err;
		tail = std::shared_ptr<Output_Tail>(reader, &reader->tail);
	} catch (const std::bad_alloc &) {
		return ENOMEM;
	}
	return 0;
}

} // namespace platform
