#pragma once

#include <string>

namespace RAVOSDK {

// The first existing folder of TMPDIR, "/var/tmp/" and "/tmp"; empty when none is.
std::string GetTempPath();

} // namespace RAVOSDK
