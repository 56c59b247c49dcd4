/*
 * Checks that a pool hands released objects out again in a reset state and limits how many free
 * ones it keeps. Smart pointers hold the objects, so dropping the last reference is what returns
 * one to its pool. Pooled counts constructions and destructions in g_live, which tells a pooled
 * object from a deleted one.
 */
#include "TicketInfo.h"
#include "drx/ObjectPool.h"
#include "drx/RefCount.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int g_live = 0;

class Pooled : public drx::CPooledObject<Pooled> {
public:
    Pooled() { ++g_live; }
    ~Pooled() override { --g_live; }
    void Construct() { value = 0; }
    int value = 0;
};

} // namespace

TEST(ObjectPool, ReuseHandsBackTheSameObjectReset)
{
    drx::CObjectPool<Pooled> pool;
    drx::CSmartPtr<Pooled> first(pool.Alloc());
    Pooled* address = first.get();
    first->value = 5;
    first.reset();
    EXPECT_EQ(pool.GetFreeCount(), 1);
    drx::CSmartPtr<Pooled> again(pool.Alloc());
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(again->value, 0);
    EXPECT_EQ(again->GetRefCount(), 1);
}

TEST(ObjectPool, KeepsAtMostOneHundred)
{
    // Counts are taken relative to this value because g_live is shared by the whole process.
    int before = g_live;
    {
        drx::CObjectPool<Pooled> pool;
        std::vector<drx::CSmartPtr<Pooled>> held;
        for (int i = 0; i < 101; ++i)
            held.emplace_back(pool.Alloc());
        EXPECT_EQ(g_live, before + 101);
        held.resize(100);
        EXPECT_EQ(pool.GetFreeCount(), 1);
        held.clear();
        // The 101st release found the list full and deleted its object.
        EXPECT_EQ(pool.GetFreeCount(), 100);
        EXPECT_EQ(g_live, before + 100);
    }
    EXPECT_EQ(g_live, before);
}

TEST(ObjectPool, SettingsTicketsComeFromTheProcessPool)
{
    auto& pool = drx::CObjectPoolAllocator<RAVOSDK::CTicketInfo>::s_ObjectPool;
    drx::CSmartPtr<RAVOSDK::CTicketInfo> ticket(pool.Alloc());
    ticket->m_sTicket = "t";
    RAVOSDK::CTicketInfo* address = ticket.get();
    // Read while the ticket is still held, so the release must add exactly one, whatever the
    // static pool already contained.
    int32_t freeBefore = pool.GetFreeCount();
    ticket.reset();
    EXPECT_EQ(pool.GetFreeCount(), freeBefore + 1);
    drx::CSmartPtr<RAVOSDK::CTicketInfo> next(pool.Alloc());
    EXPECT_EQ(next.get(), address);
    EXPECT_EQ(next->m_sTicket, "");
}
