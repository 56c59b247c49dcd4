/*
 * Ties an engine handle to the object holding it: destruction frees the handle only while the
 * engine still reports it valid, and a failed free is merely logged.
 */
#include "Tivor/QIVAPI/QivapiObject.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::QIVAPI {

QivapiObject::~QivapiObject()
{
    if (clid != nullptr && Qivapi_IsValidClid(clid) == 0)
        destroyCLID(clid);
}

void QivapiObject::reset()
{
    // Forgotten, not freed: after this the destructor has no handle to release.
    clid = nullptr;
    configGeneration = -1;
    sessionID = -1;
    cloudEnabled = false;
    analyzePacked = false;
    connectionStatus = 2;
}

void QivapiObject::destroyCLID(QIVAPI_CLID clid)
{
    const uint32_t result = Qivapi_FreeAntiMalwareSystem(clid);
    if (result != 0)
        LOG4CPLUS_INFO(log4cplus::Logger::getInstance("qivapi"),
                       "Failed to free instance of the anti-malware system with error code: " << result);
}

} // namespace Tivor::QIVAPI
