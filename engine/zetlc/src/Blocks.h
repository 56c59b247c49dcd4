// The addresses of a region that came from a file, checked against the heap's blocks.
#pragma once

#include "SCacheObject.h"

namespace zetlc {

// Whether every container, entry, record and data block the header leads to starts a block
// in use of its heap, large enough and held by one owner. For a heap PCheckHeap accepted,
// whose containers attached.
bool blocksHold(void* heap, const unsigned char* header);

} // namespace zetlc
