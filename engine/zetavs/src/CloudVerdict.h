// The cloud's word on an analysed file, asked of the RAS engine that the analysis system
// published to the coordinator, and written into the analysis configuration as its cloud
// items for the report to read.
#pragma once

#include "zetavs.h"

#include "zetcoord_layers.h"

namespace zetavs {

// Asks when the analysis used the cloud, the configuration carries no cloud verdict yet, and
// either the signatures found nothing or this is the second detection that asks the cloud
// again. An absent engine, a failed query (a pause after a failure among them) or no answer
// for the file leave the configuration as the signatures left it; a clean verdict of theirs is
// then taken out of the scan cache again.
void consultCloud(COORD_CLID* coordinator, ZETFWDAT_OBJECT* element, void* configuration, const AVS_INSTANCE& settings);

} // namespace zetavs
