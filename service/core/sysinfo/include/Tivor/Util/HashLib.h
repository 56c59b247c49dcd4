#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Tivor::Util {

// The MD5 digest of a file as 32 lowercase hex digits; empty when no trustworthy digest could
// be made (unreadable, empty, changed or cut short while it was read). modificationTime gets
// the file's modification time (ns since the epoch) as it was when hashing began, and only
// when a digest is returned.
std::string calculateFileHash_MD5(const std::string& path, int64_t& modificationTime);

namespace detail {
// Called after the file was mapped and before it is hashed; lets tests change the file at
// exactly that moment. Empty to remove.
void setHashAfterMapHook(std::function<void(const std::string& path)> hook);
} // namespace detail

} // namespace Tivor::Util
