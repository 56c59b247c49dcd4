/*
 * Supplies the engine upload used where none is installed: each operation logs an error with its
 * name, then acquire returns null and the item calls return a not-connected code.
 */
#include "Tivor/Decisions/EngineUpload.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor {

namespace {

// What those handed no upload get: an engine that lends nothing.
class AbsentEngineUpload : public IEngineUpload {
public:
    QIVAPI::QivapiObject* acquire() override
    {
        absent("acquire");
        return nullptr;
    }
    void release(QIVAPI::QivapiObject*) override { absent("release"); }
    uint32_t openItem(QIVAPI_CLID, INFO_ITEM*, QIVAPI_ITEM*) override { return absent("openItem"); }
    uint32_t sendFile(QIVAPI_CLID, QIVAPI_ITEM, QIVAPI_DETECTION_INFO*) override { return absent("sendFile"); }
    uint32_t closeItem(QIVAPI_CLID, QIVAPI_ITEM*) override { return absent("closeItem"); }

private:
    // The common return code serves the three item calls; acquire and release use only the log
    // line.
    static uint32_t absent(const char* operation)
    {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("ADM"), "No engine upload installed: " << operation);
        return QIVAPI_CLIENT_NOT_CONNECTED;
    }
};

} // namespace

IEngineUpload& absentEngineUpload()
{
    // Built on the first call and shared by later ones.
    static AbsentEngineUpload absent;
    return absent;
}

} // namespace Tivor
