#pragma once

// Constants of the RozIzu cache file shared by its writer, its reader and the
// tools that inspect it. The mask is a file-format constant shared with
// whoever writes preloaded files, not a secret.

#include <cstddef>

namespace RAVOSDK {

// Combined by exclusive or with the gzip member's first bytes in formats 0 and 1.
constexpr unsigned char kRozIzuCacheFileMask = 0xA5;
constexpr size_t kRozIzuCacheFileMaskedBytes = 10;
inline constexpr const char* kRozIzuCacheFileVersion = "01.01.02";

} // namespace RAVOSDK
