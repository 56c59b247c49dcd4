#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace Tivor {

// Replaces the file at path with bytes so that a crash leaves either the old or the new
// content: the bytes go to a private temporary file in the same folder (mkstemp), which
// is fsync'ed, given mode and renamed over path; the folder is fsync'ed last.
// Throws Poco::FileException naming the path and the system's reason.
void writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode = 0600);

// Removes what writeFileAtomically(path, …) leaves behind when the process dies between making
// its temporary file and the rename: the regular files beside path named path + "." and six
// letters or digits. A sibling of that shape that is no temporary file ("<path>.backup") is
// named in keep and stays. Returns the names of the files removed; a folder that cannot be
// read gives none. Run it only while nobody writes path.
std::vector<std::string> removeLeftoverTemporaries(const std::string& path, const std::vector<std::string>& keep = {});

} // namespace Tivor
