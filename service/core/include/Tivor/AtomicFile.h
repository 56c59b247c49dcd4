#pragma once

#include <string>
#include <sys/types.h>

namespace Tivor {

// Replaces the file at path with bytes so that a crash leaves either the old or the new
// content: the bytes go to a private temporary file in the same folder (mkstemp), which
// is fsync'ed, given mode and renamed over path; the folder is fsync'ed last.
// Throws Poco::FileException naming the path and the system's reason.
void writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode = 0600);

} // namespace Tivor
