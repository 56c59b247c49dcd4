/*
 * Lends out at most m_capacity engine objects at a time. A borrower first takes a permit, waiting
 * if none is left, and then gets an idle object or a newly allocated one. Returning moves the
 * object from the busy list to the idle one and gives the permit back. Permits and the two lists
 * have separate mutexes, which are never held together.
 */
#include "Tivor/QIVAPI/QivapiObjectPool.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace Tivor::QIVAPI {

QivapiObjectPool::QivapiObjectPool(uint32_t capacity)
    : m_capacity(capacity)
    , m_permits(capacity)
{
}

QivapiObjectPool::~QivapiObjectPool()
{
    for (QivapiObject* object : m_idle)
        delete object;
}

// Zero means wait without limit, not fail at once. With capacity 2 and both permits out,
// takePermit(50) gives up after about 50 ms and takes nothing.
bool QivapiObjectPool::takePermit(uint32_t timeoutMs)
{
    std::unique_lock lock(m_permitMutex);
    if (timeoutMs == 0)
        m_permitFreed.wait(lock, [this] { return m_permits > 0; });
    else if (!m_permitFreed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_permits > 0; }))
        return false;
    --m_permits;
    return true;
}

void QivapiObjectPool::releasePermit()
{
    {
        std::lock_guard lock(m_permitMutex);
        if (m_permits < m_capacity)
            ++m_permits;
    }
    m_permitFreed.notify_one();
}

QivapiObject* QivapiObjectPool::borrowObject(uint32_t timeoutMs)
{
    if (!takePermit(timeoutMs))
        return nullptr;
    if (timeoutMs == 0) {
        // takeObject() also returns null when an allocation fails, so an unlimited borrow keeps
        // its permit and tries again until it has an object.
        for (;;) {
            if (QivapiObject* object = takeObject())
                return object;
        }
    }
    QivapiObject* object = takeObject();
    if (object == nullptr)
        releasePermit();  // the permit stays with the pool rather than being lost
    return object;
}

QivapiObject* QivapiObjectPool::takeObject()
{
    std::lock_guard lock(m_mutex);
    if (!m_idle.empty()) {
        QivapiObject* object = m_idle.front();
        m_idle.pop_front();
        m_busy.push_back(object);
        return object;
    }
    if (m_busy.size() >= m_capacity)
        return nullptr;
    auto* object = new (std::nothrow) QivapiObject;
    if (object != nullptr)
        m_busy.push_back(object);
    return object;
}

void QivapiObjectPool::returnObject(QivapiObject* object)
{
    if (object == nullptr)
        return;
    bool known = false;
    bool surplus = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_busy.begin(), m_busy.end(), object);
        if (it != m_busy.end()) {
            known = true;
            m_busy.erase(it);
            surplus = m_idle.size() > m_capacity;
            if (!surplus)
                m_idle.push_back(object);
        }
    }
    // An object of another pool (an older set) took none of this pool's permits.
    if (!known || surplus)
        delete object;
    // Done last, so a borrower woken by this permit finds the object already idle and the busy
    // list below capacity.
    if (known)
        releasePermit();
}

void QivapiObjectPool::resetIdleObjects()
{
    std::lock_guard lock(m_mutex);
    for (QivapiObject* object : m_idle)
        object->reset();
}

size_t QivapiObjectPool::busyCount() const
{
    std::lock_guard lock(m_mutex);
    return m_busy.size();
}

size_t QivapiObjectPool::idleCount() const
{
    std::lock_guard lock(m_mutex);
    return m_idle.size();
}

} // namespace Tivor::QIVAPI
