// The converter's output as defined byte by byte: streams with a position,
// one get and one put per byte, absolute seeks, a get past the end giving
// -1 whose low byte 0xFF is put. The converter copies in blocks; this model
// is what its output must equal.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace reference {

using Bytes = std::vector<unsigned char>;

struct Stream {
	Bytes data;
	int64_t pos = 0;

	int get() { return pos < int64_t(data.size()) ? data[size_t(pos++)] : -1; }
	void put(int c)
	{
		if (pos >= int64_t(data.size()))
			data.resize(size_t(pos) + 1, 0);
		data[size_t(pos++)] = static_cast<unsigned char>(c & 0xff);
	}
};

inline void Copy_Bytes(Stream &from, Stream &to, int64_t count)
{
	for (int64_t i = 0; i < count; i++)
		to.put(from.get());
}

inline Bytes Assemble(const Bytes &bgl, const Bytes &tmpl, std::string_view notice)
{
	Stream in{bgl}, t{tmpl}, out;
	int64_t b = int64_t(bgl.size()), d = int64_t(tmpl.size());
	int64_t l = int64_t(notice.size());
	int64_t p = 4790 + l + (b - 274);

	Copy_Bytes(t, out, 4785);
	out.pos = 4786;
	out.put(0x0d);
	out.put(0x00);
	out.put(int((l + 4) % 256));
	out.put(0x00);
	for (char c : notice)
		out.put(static_cast<unsigned char>(c));
	in.pos = 258;
	out.pos = 4790 + l;
	Copy_Bytes(in, out, b - 274);
	t.pos = p;
	out.pos = p;
	Copy_Bytes(t, out, d - p);
	return out.data;
}

} // namespace reference
