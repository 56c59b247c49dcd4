// System V segments that carry buffer items to the daemon. Private to this user
// (0600) under a fresh random key, so no other local user can read or replace
// the bytes that are being analysed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tivor::QivapiClient {

// A new segment holding a copy of size bytes; its id and key, or -1.
int createSegment(const void* bytes, std::size_t size, std::uint32_t& key);
// Removes a segment; -1 is ignored.
void removeSegment(int id);

} // namespace Tivor::QivapiClient
