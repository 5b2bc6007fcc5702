// A table of one side of the platform layer's tests: the rows both sides
// share, then the side's own.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

template <typename Row, size_t Shared, size_t Own>
std::vector<Row> Rows_With(const Row (&shared)[Shared], const Row (&own)[Own])
{
	std::vector<Row> rows(std::begin(shared), std::end(shared));
	rows.insert(rows.end(), std::begin(own), std::end(own));
	return rows;
}
