#pragma once

#include <cstddef>

namespace Tivor {

// Writes every byte to the descriptor, in pieces of at most a mebibyte: one write() of many
// mebibytes into a new file was seen to stall in the page cache where the same bytes in
// pieces took a few milliseconds. A signal that interrupts a write is no failure. False when
// the descriptor takes no more bytes or fails; errno then says why.
bool writeWhole(int fd, const void* data, std::size_t size);

} // namespace Tivor
