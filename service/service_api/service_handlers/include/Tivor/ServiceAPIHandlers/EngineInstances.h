#pragma once

#include "Tivor/QivapiClient/QivapiClient.h"
#include "Tivor/QIVAPI/QIVPool.h"

#include <cstdint>

namespace Tivor::ServiceAPI {

// The engine instances a handler borrows for one request: the pool's on-demand
// instances and the engine call made on them. Tests put a fake in its place.
class EngineInstances {
public:
    virtual ~EngineInstances() = default;
    virtual QIVAPI::QivapiObject* acquire() = 0;
    virtual void release(QIVAPI::QivapiObject* object) = 0;
    virtual uint32_t malwareNames(QIVAPI_CLID clid, QIVAPI_CLID_INFO_IEXM& query) = 0;
};

class PooledEngineInstances final : public EngineInstances {
public:
    explicit PooledEngineInstances(QIVAPI::QIVPool& pool) : _pool(pool) {}
    QIVAPI::QivapiObject* acquire() override { return _pool.acquireQIV(QIVAPI::QIVTYPE_ON_DEMAND); }
    void release(QIVAPI::QivapiObject* object) override { _pool.releaseQIV(object, QIVAPI::QIVTYPE_ON_DEMAND); }
    uint32_t malwareNames(QIVAPI_CLID clid, QIVAPI_CLID_INFO_IEXM& query) override
    {
        return Qivapi_GetConfigClid(clid, QIVAPI_CLID_INFO_IEXM_KIND, &query);
    }

private:
    QIVAPI::QIVPool& _pool;
};

} // namespace Tivor::ServiceAPI
