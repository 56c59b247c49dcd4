// A stream connection to a local socket by path, for the tools' clients of local daemons.
#pragma once

#include <string>

namespace hx::qivscan {

// A connected AF_UNIX stream socket (close-on-exec), or -1 when the path is too long or
// nothing accepts there.
int connectUnixStream(const std::string& path);

} // namespace hx::qivscan
