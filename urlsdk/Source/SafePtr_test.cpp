/*
 * Checks that a reference read from a CSafePtr outlives a later swap, and that nothing leaks when
 * threads swap and read at once. Counted objects raise a shared counter when built and lower it
 * when destroyed, so the counter tells at each step how many are still held.
 */
#include "SafePtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace RAVOSDK {
namespace {

class Counted : public CRefCountNumber {
public:
    explicit Counted(int value, std::atomic<int>& alive) : m_value(value), m_alive(alive) { ++m_alive; }
    ~Counted() override { --m_alive; }
    int m_value;

private:
    std::atomic<int>& m_alive;
};

TEST(SafePtr, ReadersKeepWhatTheyCopiedWhileWritersSwap)
{
    std::atomic<int> alive{0};
    {
        CSafePtr<Counted> holder;
        CRefCount<Counted> out;
        holder.Get(out);
        EXPECT_FALSE(out);
        holder.Set(new Counted(1, alive));
        holder.Get(out);
        ASSERT_TRUE(out);
        holder.Set(new Counted(2, alive));
        EXPECT_EQ(1, out->m_value) << "the reader's copy stays";
        EXPECT_EQ(2, alive.load());
        out.reset();
        EXPECT_EQ(1, alive.load()) << "the replaced object goes with its last reader";

        std::vector<std::thread> threads;
        std::atomic<bool> bad{false};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i) {
                    // Threads 1 and 3 write, 0 and 2 read. The holder is filled before they start
                    // and no writer stores null, so a null read here is an error.
                    if (t % 2) {
                        holder.Set(new Counted(i, alive));
                    } else {
                        CRefCount<Counted> seen;
                        holder.Get(seen);
                        if (!seen || seen->m_value < 0)
                            bad = true;
                    }
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_FALSE(bad.load());
        // The readers' copies are gone by now; what remains is the object set last.
        EXPECT_EQ(1, alive.load());
    }
    EXPECT_EQ(0, alive.load());
}

} // namespace
} // namespace RAVOSDK
