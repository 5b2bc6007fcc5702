#include "tail_reader.h"

#include "platform.h"
#include "tail.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {

// Reads a pipe into a tail until every writer has closed it, or until it is
// told to stop, which it hears on an event descriptor of its own.
class Tail_Reader {
public:
	// Takes the pipe's read end and the event that stops it; should the
	// thread not start, both are closed.
	Tail_Reader(Descriptor pipe, Descriptor stop)
		: pipe_(std::move(pipe)), stop_(std::move(stop)),
		  thread_(&Tail_Reader::Read_Until_End, this)
	{
	}
	~Tail_Reader()
	{
		uint64_t one = 1;
		if (write(stop_.Get(), &one, sizeof one) < 0) {
			// An event descriptor takes a write until its count is
			// full, which one stop never makes it.
		}
		thread_.join();
	}
	Tail_Reader(const Tail_Reader &) = delete;
	Tail_Reader &operator=(const Tail_Reader &) = delete;

	// Made before the thread, which fills it.
	Output_Tail tail{kTailLimit};

private:
	void Read_Until_End()
	{
		char block[16384];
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
	// Last, so that it starts once the rest is made.
	std::thread thread_;
};

} // namespace

int Start_Tail_Reader(Descriptor pipe, std::shared_ptr<Output_Tail> &tail)
{
	int stop = eventfd(0, EFD_CLOEXEC);
	if (stop < 0)
		return errno;
	try {
		auto reader = std::make_shared<Tail_Reader>(std::move(pipe), Descriptor(stop));
		tail = std::shared_ptr<Output_Tail>(reader, &reader->tail);
	} catch (const std::system_error &e) {
		return e.code().value() != 0 ? e.code().value() : EAGAIN;
	} catch (const std::bad_alloc &) {
		return ENOMEM;
	}
	return 0;
}

} // namespace platform
