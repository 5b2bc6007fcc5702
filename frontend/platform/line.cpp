#include "line.h"

#include "platform.h"
#include "printable.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr char carriage_return = 13;
constexpr char line_feed = 10;
constexpr char end_of_file_mark = 26; // Ctrl-Z, as old DOS programs write it

// Cuts what was read into lines; false once `count` lines are complete or
// the end mark has come, when nothing further matters.
class Line_Cutter {
public:
	explicit Line_Cutter(size_t count) : count_(count) {}

	bool Take(const char *block, size_t size)
	{
		for (size_t i = 0; i < size; ++i) {
			char c = block[i];
			if (after_return_ && c == line_feed) {
				after_return_ = false;
				continue;
			}
			after_return_ = false;
			if (c == end_of_file_mark)
				return false;
			if (c == carriage_return) {
				lines_.push_back(std::move(current_));
				current_.clear();
				if (lines_.size() == count_)
					return false;
				after_return_ = true;
				continue;
			}
			current_ += c;
		}
		return true;
	}

	// The limit cut the bytes: the line they end in loses a character it
	// had only begun.
	void Cut_At_Limit() { current_.resize(Whole_Characters_Before(current_, current_.size())); }

	std::vector<std::string> Lines()
	{
		// The last line needs no line end, and the first one is there
		// even in an empty log.
		if ((!current_.empty() || lines_.empty()) && lines_.size() < count_)
			lines_.push_back(std::move(current_));
		return std::move(lines_);
	}

private:
	const size_t count_;
	std::vector<std::string> lines_;
	std::string current_;
	bool after_return_ = false;
};

} // namespace

int Read_Lines(const Read_Block &read, size_t limit, size_t count,
	       std::vector<std::string> &lines)
{
	char block[65536];
	Line_Cutter cutter(count);
	for (size_t taken = 0;;) {
		if (taken == limit) {
			cutter.Cut_At_Limit();
			break;
		}
		size_t got = 0;
		if (int err = read(block, std::min(sizeof block, limit - taken), got))
			return err;
		taken += got;
		if (got == 0 || !cutter.Take(block, got))
			break;
	}
	lines = cutter.Lines();
	return 0;
}

} // namespace platform
