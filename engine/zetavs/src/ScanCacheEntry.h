// The scan cache's entry of one content, as the analysis system published the cache to the
// coordinator: the antiviral layer only ever takes an entry out, never puts one in.
#pragma once

#include "zetcoord_layers.h"

#include <cstdint>

namespace zetavs {

// Deletes the entry kept under the MD5 of a content, so that the next analysis of that content
// decides afresh. Nothing happens when no cache is published or the entry is not there.
void forgetScanVerdict(COORD_CLID* coordinator, const uint8_t digest[16]);

} // namespace zetavs
