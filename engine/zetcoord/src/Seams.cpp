// Stand-ins for the signature-file bookkeeping and the system configuration, which the
// generation code already calls. They record nothing.
#include "CoordInternal.h"

#include "ResultCodes.h"

extern "C" {

ZETRESULT SIGFILESCTRL_Add(COORD_CLID*, uint32_t)
{
    return ZET_OK;
}

ZETRESULT CheckMagicFilesIntegrity(COORD_CLID*, uint32_t)
{
    return ZET_OK;
}

ZETRESULT ReleaseAllSigFilesForPeloadNode(PELOAD_NODE*)
{
    return ZET_OK;
}

ZETRESULT SYSCONFIG_GetSysConfigObject(COORD_CLID*, PELOAD_NODE*, void**)
{
    return ZET_E_NOT_FOUND;
}

ZETRESULT SYSCONFIG_ReleaseAllSysConfigObjectsForPeloadNode(PELOAD_NODE*)
{
    return ZET_OK;
}

} // extern "C"
