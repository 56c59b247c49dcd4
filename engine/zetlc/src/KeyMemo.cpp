/*
 * Maps an identity to a single table slot, then reads or overwrites that slot under one mutex.
 * Different identities can share a slot, so a lookup answers only after the full identity and the
 * stamp both match, and a miss leaves the caller's outputs untouched. Keys are copied in and out,
 * so no pointer into the table outlives the lock.
 */
#include "KeyMemo.h"

#include <algorithm>
#include <cstring>

namespace zetlc {

std::size_t KeyMemo::slotOf(const unsigned char* identity)
{
    // FNV-1a over the whole identity: inodes alone cluster on a fresh file system.
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < ZETLC_IDENTITY_SIZE; ++i)
        h = (h ^ identity[i]) * 16777619u;
    return h % kSlots;
}

bool KeyMemo::recall(const unsigned char* identity, DWORD stamp, unsigned char* key, DWORD* quick)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_slots.empty())
        return false;
    const Entry& e = m_slots[slotOf(identity)];
    if (!e.used || e.stamp != stamp || std::memcmp(e.identity.data(), identity, ZETLC_IDENTITY_SIZE) != 0)
        return false;
    std::memcpy(key, e.key.data(), SCACHE_KEY_SIZE);
    *quick = e.quick;
    return true;
}

void KeyMemo::keep(const unsigned char* identity, DWORD stamp, const unsigned char* key, DWORD quick)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_slots.empty())
        m_slots.resize(kSlots, Entry{});
    Entry& e = m_slots[slotOf(identity)];
    std::memcpy(e.identity.data(), identity, ZETLC_IDENTITY_SIZE);
    std::memcpy(e.key.data(), key, SCACHE_KEY_SIZE);
    e.quick = quick;
    e.stamp = stamp;
    e.used = true;
}

void KeyMemo::forget()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<Entry>().swap(m_slots);
}

} // namespace zetlc
