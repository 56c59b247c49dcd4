#include "QivapiClient.h"

extern "C" uint32_t Qivapi_GetConfigSystem(uint32_t /*kind*/, void* /*data*/, uint32_t* /*size*/)
{
    return QIVAPI_CLIENT_NOT_CONNECTED;
}
