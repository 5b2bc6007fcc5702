// What Linux's file helpers work with: descriptors and errno values.
#pragma once

namespace files {

using File = int;
using Error = int;
inline constexpr File kNoFile = -1;

} // namespace files
