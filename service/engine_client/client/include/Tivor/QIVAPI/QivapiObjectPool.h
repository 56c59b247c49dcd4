#pragma once

#include "Tivor/QIVAPI/QivapiObject.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>

namespace Tivor::QIVAPI {

// The bounded pool of one engine type: idle objects first in, first out, and
// the objects handed out. Waiting for a free object happens on the permits,
// outside the lists' mutex.
class QivapiObjectPool {
public:
    explicit QivapiObjectPool(uint32_t capacity = 10);
    // Destroys the idle objects; busy ones belong to their borrowers.
    ~QivapiObjectPool();
    QivapiObjectPool(const QivapiObjectPool&) = delete;
    QivapiObjectPool& operator=(const QivapiObjectPool&) = delete;

    // timeoutMs 0: waits without limit. Otherwise null when no object came in time.
    QivapiObject* borrowObject(uint32_t timeoutMs);
    QivapiObject* takeObject();
    void returnObject(QivapiObject* object);
    void resetIdleObjects();
    size_t busyCount() const;
    size_t idleCount() const;
    uint32_t capacity() const { return m_capacity; }

private:
    bool takePermit(uint32_t timeoutMs);
    void releasePermit();

    const uint32_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<QivapiObject*> m_idle;
    std::list<QivapiObject*> m_busy;

    std::mutex m_permitMutex;
    std::condition_variable m_permitFreed;
    uint32_t m_permits;
};

} // namespace Tivor::QIVAPI
