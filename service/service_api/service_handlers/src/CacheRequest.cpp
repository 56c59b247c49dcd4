/*
 * Clears or dumps the verdict cache reached through the context and returns the outcome in a newly
 * allocated message. If that allocation fails, the request sets error and returns nullptr.
 */
#include "CacheRequest.h"

#include <Tivor/QIVCache/QIVProxy.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <new>

namespace Tivor::ServiceAPI {

namespace {

log4cplus::Logger cacheLogger()
{
    return log4cplus::Logger::getInstance("qivproxy");
}

} // namespace

MsgArgsCacheSize* ClearCacheRequest::doProcessing(std::string& error)
{
    // The "с" of "caсhe" is Cyrillic, as the log has always had it.
    LOG4CPLUS_INFO(cacheLogger(), "Deleting all ca\u0441he");
    // Allocated before the cache is touched, so running out of memory here leaves the cache
    // uncleared.
    auto* result = new (std::nothrow) MsgArgsCacheSize();
    if (result == nullptr) {
        error = "internal error: nomem";
        return nullptr;
    }
    result->set_value(context().verdictCache.clearCache());
    return result;
}

MsgArgsQivProxyContent* DumpCacheRequest::doProcessing(std::string& error)
{
    LOG4CPLUS_INFO(cacheLogger(), "Dumping ca\u0441he");
    auto* result = new (std::nothrow) MsgArgsQivProxyContent();
    if (result == nullptr) {
        error = "internal error: nomem";
        return nullptr;
    }
    context().verdictCache.dumpCache(result);
    return result;
}

} // namespace Tivor::ServiceAPI
