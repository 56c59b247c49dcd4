/*
 * Looks up the malware names for a list of detection identifiers: it fills an array of entries,
 * lets the engine write the names into it and copies the answers into the reply. The engine
 * instance is acquired first and handed back by a guard however the method ends. Each failure sets
 * the error text, logs it and returns null, and the reply passes to the caller only at the very
 * end.
 */
#include "QivapiRequest.h"

#include "Tivor/ServiceAPIHandlers/EngineInstances.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstring>
#include <memory>
#include <new>

namespace Tivor::ServiceAPI {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("qivapi");
    return instance;
}

} // namespace

MalwareInfo* QivapiRequest::doProcessing(const MsgArgMalwarenameRequest& args, std::string& error)
{
    LOG4CPLUS_INFO(logger(), "Qivapi Malware name request.");
    EngineInstances* engine = context().engine;
    // A missing engine and a failed acquire end in the same error below.
    QIVAPI::QivapiObject* object = engine != nullptr ? engine->acquire() : nullptr;
    if (object == nullptr) {
        error = "Cannot acquire Qivapi instance.";
        LOG4CPLUS_ERROR(logger(), error);
        return nullptr;
    }
    // The instance goes back on every path from here.
    const std::unique_ptr<QIVAPI::QivapiObject, std::function<void(QIVAPI::QivapiObject*)>> borrowed(
        object, [engine](QIVAPI::QivapiObject* o) { engine->release(o); });

    // Space for all 4096 entries is allocated whatever the request's size, and nothrow turns a
    // shortage into an error reply instead of an exception.
    std::unique_ptr<QIVAPI_IEXM[]> entries(new (std::nothrow) QIVAPI_IEXM[MaxIds]);
    if (!entries) {
        error = "Cant allocate memory for QIVAPI_IEXM";
        LOG4CPLUS_ERROR(logger(), error);
        return nullptr;
    }
    std::unique_ptr<MalwareInfo> result(new (std::nothrow) MalwareInfo);
    if (!result) {
        error = "Cant allocate memory for MalwareInfo";
        LOG4CPLUS_ERROR(logger(), error);
        return nullptr;
    }
    const int requested = args.detectionid_size();
    if (requested > MaxIds)
        LOG4CPLUS_INFO(logger(), "Skipping " << requested - MaxIds
                                             << " items , because it is more then allows one request");
    // Of 5000 identifiers the first 4096 are asked about and 904 are logged as skipped; the client
    // gets no error for those. An empty request still reaches the engine, with a count of zero.
    const int used = std::min(requested, MaxIds);
    for (int i = 0; i < used; ++i) {
        entries[i].DetectionId = args.detectionid(i);
        // An entry whose name the engine does not fill in then reads as an empty name, not as
        // leftover memory.
        entries[i].MalwareName[0] = '\0';
    }
    QIVAPI_CLID_INFO_IEXM query{};
    query.NumIEXM = static_cast<uint32_t>(used);
    query.IEXM = entries.get();
    LOG4CPLUS_TRACE(logger(), "ENTER: Qivapi_GetConfigClid(" << object->clid << ",QIVAPI_CLID_INFO_IEXM, " << &query
                                                             << ")");
    LOG4CPLUS_TRACE(logger(), "struct QIVAPI_CLID_INFO_IEXM: .NumIEXM=" << used << " .IEXM=" << entries.get());
    const uint32_t code = engine->malwareNames(object->clid, query);
    LOG4CPLUS_TRACE(logger(), "EXIT(" << code << ") Qivapi_GetConfigClid");
    if (code != 0) {
        error = "Qivapi request failed.";
        LOG4CPLUS_ERROR(logger(), error);
        return nullptr;
    }
    // The count is read back after the call and capped at the number asked, so a larger one cannot
    // take the loop beyond the filled entries.
    const uint32_t answered = std::min<uint32_t>(query.NumIEXM, static_cast<uint32_t>(used));
    for (uint32_t i = 0; i < answered; ++i) {
        auto* item = result->add_items();
        if (item == nullptr) {
            error = "Cannot allocate malware info structure.";
            LOG4CPLUS_ERROR(logger(), error);
            return nullptr;
        }
        item->set_detectionid(entries[i].DetectionId);
        // The length is bounded by the array, so a name that fills it without a terminator is
        // still copied correctly.
        item->set_malwarename(std::string(entries[i].MalwareName, strnlen(entries[i].MalwareName, sizeof entries[i].MalwareName)));
    }
    return result.release();
}

} // namespace Tivor::ServiceAPI
