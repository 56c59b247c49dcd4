/*
 * Answers the engine calls defined here with QIVAPI_CLIENT_NOT_CONNECTED and does no work for
 * them.
 */
#include "QivapiClient.h"

extern "C" uint32_t Qivapi_GetConfigSystem(uint32_t /*kind*/, void* /*data*/, uint32_t* /*size*/)
{
    return QIVAPI_CLIENT_NOT_CONNECTED;
}

extern "C" uint32_t Qivapi_OpenItem(QIVAPI_CLID /*clid*/, INFO_ITEM* /*info*/, QIVAPI_ITEM* /*item*/)
{
    return QIVAPI_CLIENT_NOT_CONNECTED;
}

extern "C" uint32_t Qivapi_SendFile(QIVAPI_CLID /*clid*/, QIVAPI_ITEM /*item*/, QIVAPI_DETECTION_INFO* /*detection*/)
{
    return QIVAPI_CLIENT_NOT_CONNECTED;
}

extern "C" uint32_t Qivapi_CloseItem(QIVAPI_CLID /*clid*/, QIVAPI_ITEM* item)
{
    // The caller's handle is cleared although the call reports failure, so it cannot be used
    // again; a null pointer is accepted.
    if (item != nullptr)
        *item = nullptr;
    return QIVAPI_CLIENT_NOT_CONNECTED;
}
