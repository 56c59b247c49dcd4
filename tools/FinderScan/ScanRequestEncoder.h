#pragma once

#include <string>
#include <vector>

namespace Tivor::FinderScan {

// The text hx_gui --scan takes: each path's bytes in standard Base64 (padded, unbroken),
// joined by ";". Base64 holds no ";", so any path travels unchanged; no paths give "".
std::string encodeScanRequest(const std::vector<std::string>& paths);

} // namespace Tivor::FinderScan
