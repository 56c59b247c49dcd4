/*
 * Checks the intrusive lists, whose links sit inside the elements and which hold one reference to
 * an element while it is linked. Reference counts are compared along with order, because a leaked
 * or doubly released reference would not show in the order alone. One list type is used from a
 * single thread; the other is also run from many threads at once.
 */
#include "drx/LinkedList.h"
#include "drx/MTLinkedList.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// An element that can be in two lists at once, through two links.
struct Item : CRefCountNumber {
    explicit Item(std::string n, int* deaths = nullptr) : name(std::move(n)), deathCount(deaths) {}
    // Counting destructions lets a test see when the last reference went, after which the element
    // itself can no longer be asked.
    ~Item() override
    {
        if (deathCount)
            ++*deathCount;
    }
    std::string name;
    int* deathCount;
    drx::DRXListLink first;
    drx::DRXListLink second;
};

using FirstList = drx::CLinkedList<Item, drx::DRXMemberLink<Item, &Item::first>>;
using SecondList = drx::CMTLinkedList<Item, drx::DRXMemberLink<Item, &Item::second>>;

// Walks forward through next(), so it checks the forward links; back() and prev() need checks of
// their own.
template <class List>
std::vector<std::string> Names(const List& list)
{
    std::vector<std::string> names;
    for (Item* e = list.front(); e; e = list.next(e))
        names.push_back(e->name);
    return names;
}

TEST(LinkedList, FrontBackRemoveAndReplaceKeepOrderAndReferences)
{
    CRefCount<Item> a(new Item("a")), b(new Item("b")), c(new Item("c")), d(new Item("d"));
    FirstList list;
    list.push_back(b.get());
    list.push_front(a.get());
    list.push_back(c.get());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Names(list));
    // One reference belongs to the local variable b and one to the list.
    EXPECT_EQ(2, b->GetRefCount());
    EXPECT_EQ(3u, list.GetCount());
    EXPECT_EQ("c", list.back()->name);
    EXPECT_EQ("a", list.prev(list.prev(list.back()))->name);
    EXPECT_EQ(nullptr, list.prev(list.front()));

    EXPECT_TRUE(list.move_to_front(c.get()));
    EXPECT_EQ((std::vector<std::string>{"c", "a", "b"}), Names(list));
    EXPECT_EQ(2, c->GetRefCount()) << "moving keeps the list's one reference";
    EXPECT_TRUE(list.move_to_front(c.get())) << "already in front";
    EXPECT_FALSE(list.move_to_front(d.get())) << "not linked";
    // Three moves of whichever element is last: c a b becomes b c a, then a b c, then c a b again.
    EXPECT_TRUE(list.move_to_front(b.get()));
    EXPECT_TRUE(list.move_to_front(a.get()));
    EXPECT_TRUE(list.move_to_front(c.get()));
    EXPECT_EQ((std::vector<std::string>{"c", "a", "b"}), Names(list));
    EXPECT_EQ("b", list.back()->name);

    // d takes over b's place at the end, so the order changes in that one position.
    list.replace(b.get(), d.get());
    EXPECT_EQ((std::vector<std::string>{"c", "a", "d"}), Names(list));
    EXPECT_EQ(1, b->GetRefCount()) << "the replaced element's reference is given back";
    EXPECT_FALSE(b->first.IsLinked());
    EXPECT_FALSE(list.remove(b.get())) << "an element not linked is left alone";
    EXPECT_EQ(3u, list.GetCount());

    EXPECT_EQ(d.get(), list.pop_back().get());
    EXPECT_EQ(c.get(), list.pop_front().get());
    // The reference returned by pop_front was a temporary and is gone, which leaves the one held
    // by c.
    EXPECT_EQ(1, c->GetRefCount());
    EXPECT_TRUE(list.remove(a.get()));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.pop_back());
    EXPECT_EQ(nullptr, list.front());
}

TEST(LinkedList, OneElementInTwoListsAndTheLastReferenceEndsIt)
{
    int deaths = 0;
    {
        FirstList one;
        SecondList two;
        // A raw pointer on purpose: with no reference outside the lists, the count is exactly what
        // the lists hold. After the second remove below, item must not be touched.
        Item* item = new Item("x", &deaths);
        one.push_back(item);
        two.push_front(item);
        EXPECT_EQ(2, item->GetRefCount());
        EXPECT_TRUE(one.remove(item));
        EXPECT_EQ(0, deaths);
        EXPECT_TRUE(two.remove(item));
        EXPECT_EQ(1, deaths) << "the second list held the last reference";

        for (const char* n : {"p", "q"}) {
            Item* e = new Item(n, &deaths);
            one.push_back(e);
            two.push_back(e);
        }
    }
    // The first element died by removal, and "p" and "q" die as both lists go out of scope: 1 + 2
    // = 3.
    EXPECT_EQ(3, deaths) << "destroying the lists releases what they hold";
}

TEST(LinkedList, SharedListSnapshotAndConcurrentUse)
{
    SecondList list;
    std::vector<CRefCount<Item>> items;
    for (int i = 0; i < 8; ++i)
        items.emplace_back(new Item(std::to_string(i)));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it; the rest may be captured by
        // reference since the threads are joined before those objects end.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                Item* mine = items[static_cast<size_t>(t)].get();
                // An element is pushed by its own thread alone, on even rounds, and removed on the
                // odd round that follows. It is therefore unlinked before the next push, even if
                // another thread popped it in between.
                if (round % 2 == 0)
                    list.push_front(mine);
                else
                    list.remove(mine); // unless another thread popped it
                list.pop_back(); // may take another thread's element
                list.Snapshot();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<CRefCount<Item>> left = list.Snapshot();
    EXPECT_EQ(static_cast<size_t>(list.GetCount()), left.size());
    while (list.pop_front()) {
    }
    // The snapshot in left is still alive and would add references for elements it holds. It holds
    // none: round 1999 is odd, so each thread finishes by removing its own element.
    for (const auto& item : items)
        EXPECT_EQ(1, item->GetRefCount()) << "every reference the list took was given back";
}

} // namespace
