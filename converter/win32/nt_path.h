// The name a handle's rename takes on Windows, for this folder only.
#pragma once

#include <string>

namespace corvane {

// An NT path: "\??\" and the full path without its "\\?\" or "\\.\", with
// "\\server\share" as "UNC\server\share". Windows takes a bare name for
// the file's own folder, but Wine takes it for the working folder, so the
// rename is given this, the same on both.
std::wstring Nt_Path(const std::wstring &path);

} // namespace corvane
