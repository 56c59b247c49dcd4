// Stand-in for the release of the signature files a dropped generation handed to the layers,
// which the generation code already calls. It records nothing.
#include "CoordInternal.h"

#include "ResultCodes.h"

extern "C" {

ZETRESULT ReleaseAllSigFilesForPeloadNode(PELOAD_NODE*)
{
    return ZET_OK;
}

} // extern "C"
