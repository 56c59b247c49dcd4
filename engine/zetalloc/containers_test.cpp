/*
 * Exercises the AVL tree, the dictionary built on it, the circular list and the binary tree links
 * through their public functions. Small integers cast to pointers stand as tree items, so the
 * comparison callbacks work on plain numbers and own no memory. The recursive checker reads the
 * nodes directly and compares stored balances and parent links with recomputed ones, while the key
 * collector drives a dictionary enumeration through first, next and close. Each test builds its
 * own containers, and the dictionary tests empty theirs before destroying it. A misbehaving
 * comparison is run in a child process because it ends the process.
 */
#include "ResultCodes.h"
#include "zetalloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

// Answers strictly -1, 0 or 1, since any other value trips the check shown in the death test.
// Comparing instead of subtracting also keeps unsigned wraparound out: 1 - 2 would give
// 0xFFFFFFFF.
int compareKeys(uint32_t a, uint32_t b, void*)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int compareBroken(uint32_t, uint32_t, void*)
{
    return 2;
}

// Filter callbacks steer an enumeration by sign: 0 accepts the key, 1 passes over it and -1 ends
// the walk.
int skipOdd(uint32_t key, void*)
{
    return key % 2 == 1 ? 1 : 0;
}

// Ending at the first key that reaches the limit is enough because keys arrive in ascending order.
// With limit 3 and keys 1 to 6, the walk yields 1 and 2. The limit is read through the pointer on
// every call, so the caller's variable must outlive the enumeration.
int endAtLimit(uint32_t key, void* limit)
{
    return key >= *static_cast<uint32_t*>(limit) ? -1 : 0;
}

// Orders items by the number held in the pointer itself; the pointers are never dereferenced.
int compareItems(PAVL_TREE, void* a, void* b)
{
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Callers use values from 1 up, because item(0) would be a null pointer and look like the "nothing
// removed" answer of PRemoveAvlTree.
void* item(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}
uintptr_t value(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Checks order, parent links and stored balances; returns the subtree height.
int checkSubtree(const AVL_NODE* node, const AVL_NODE* parent)
{
    // An empty subtree has height 0, so a leaf comes out as height 1 with balance 0.
    if (node == nullptr)
        return 0;
    // The links hold pointers to link structures, and the cast back to a node relies on the links
    // sitting at the start of AVL_NODE.
    EXPECT_EQ(reinterpret_cast<const AVL_NODE*>(node->links.parent), parent);
    const auto* left = reinterpret_cast<const AVL_NODE*>(node->links.left);
    const auto* right = reinterpret_cast<const AVL_NODE*>(node->links.right);
    if (left) {
        EXPECT_LT(value(left->item), value(node->item));
    }
    if (right) {
        EXPECT_GT(value(right->item), value(node->item));
    }
    const int lh = checkSubtree(left, node);
    const int rh = checkSubtree(right, node);
    // Balance is right height minus left height: a node whose one child is a leaf on the right
    // must store 1, and -1 if that leaf is on the left.
    EXPECT_EQ(PAvlNodeBalance(node), rh - lh) << "at " << value(node->item);
    return 1 + std::max(lh, rh);
}

int checkTree(const AVL_TREE* tree)
{
    if (tree->Root == nullptr)
        return 0;
    // The root's parent link points to the root itself rather than being null, so the root is
    // passed as its own expected parent.
    return checkSubtree(tree->Root, tree->Root);
}

// Collects the keys in enumeration order. A null filter lets every entry through.
std::vector<uint32_t> keysOf(PDICTIONARY d, const DICTIONARY_FILTER* filter = nullptr)
{
    std::vector<uint32_t> keys;
    PDICTIONARY_ENUM handle = nullptr;
    uint32_t key = 0;
    uint32_t val = 0;
    ZETRESULT rc = PFindFirstDictionary(d, filter, &handle, &key, &val);
    // An enumeration that finds nothing hands out no handle, so this path must return before the
    // close call below, which rejects null.
    if (rc == ZET_W_NO_MORE_ITEMS)
        return keys;
    EXPECT_EQ(rc, ZET_OK);
    while (rc == ZET_OK) {
        keys.push_back(key);
        rc = PFindNextDictionary(handle, &key, &val);
    }
    EXPECT_EQ(rc, ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(PFindCloseDictionary(handle), ZET_OK);
    return keys;
}

} // namespace

TEST(AvlTree, AscendingInsertsStayBalanced)
{
    // The second argument caps how many removed nodes the tree keeps for reuse.
    PAVL_TREE tree = PCreateAvlTree(compareItems, 4, nullptr);
    ASSERT_NE(tree, nullptr);
    for (uintptr_t k = 1; k <= 7; ++k)
        EXPECT_EQ(PInsertAvlTree(tree, item(k)), item(k));
    ASSERT_NE(tree->Root, nullptr);
    // Seven ascending inserts would form a chain of height 7 without rotations. Balanced, they
    // give root 4 with 2 and 6 below it, and height 3.
    EXPECT_EQ(value(tree->Root->item), 4u);
    EXPECT_EQ(checkTree(tree), 3);
    // An equal item is not inserted: the present one comes back.
    EXPECT_EQ(PInsertAvlTree(tree, item(4)), item(4));
    EXPECT_EQ(tree->dwUsedNodeListCount, 7u);
    EXPECT_TRUE(PDestroyAvlTree(tree));
    EXPECT_EQ(PCreateAvlTree(nullptr, 1, nullptr), nullptr);
}

TEST(AvlTree, RandomInsertsAndRemovalsKeepEveryInvariant)
{
    PAVL_TREE tree = PCreateAvlTree(compareItems, 8, nullptr);
    // A fixed seed makes each run replay the same sequence, so a failure can be reproduced.
    std::mt19937 random(12345);
    std::set<uintptr_t> model;
    for (int round = 0; round < 3000; ++round) {
        // Only 400 distinct values over 3000 rounds makes duplicate inserts and removals of absent
        // items common, and both paths need to run.
        const uintptr_t k = 1 + random() % 400;
        if (random() % 3 == 0) {
            // A removal hands back the stored item, or null if it was absent; erase on the model
            // returns 1 or 0 and so predicts which.
            EXPECT_EQ(PRemoveAvlTree(tree, item(k)), model.erase(k) ? item(k) : nullptr);
        } else {
            PInsertAvlTree(tree, item(k));
            model.insert(k);
        }
        if (round % 100 == 0)
            checkTree(tree);
    }
    checkTree(tree);
    EXPECT_EQ(tree->dwUsedNodeListCount, model.size());
    EXPECT_LE(tree->dwFreeNodeListCount, 8u);
    std::vector<uintptr_t> walked;
    PAVL_ENUM en = nullptr;
    void* it = nullptr;
    for (BOOL more = PFindFirstAvlTree(tree, nullptr, &en, &it); more; more = PFindNextAvlTree(en, &it))
        walked.push_back(value(it));
    PFindCloseAvlTree(en);
    // The in-order walk must match the sorted set exactly, which catches lost, repeated and
    // misplaced items at once.
    EXPECT_EQ(walked, std::vector<uintptr_t>(model.begin(), model.end()));
    PDestroyAvlTree(tree);
}

TEST(AvlTree, RemovedNodesGoToTheFreeNodeCacheUpToItsSize)
{
    PAVL_TREE tree = PCreateAvlTree(compareItems, 2, nullptr);
    PInsertAvlTree(tree, item(1));
    EXPECT_EQ(PRemoveAvlTree(tree, item(1)), item(1));
    EXPECT_EQ(tree->Root, nullptr);
    EXPECT_TRUE(PIsEmptyAvlTree(tree));
    EXPECT_EQ(tree->dwFreeNodeListCount, 1u);
    for (uintptr_t k = 1; k <= 5; ++k)
        PInsertAvlTree(tree, item(k));
    // The five inserts first use up the one cached node, which empties the cache.
    EXPECT_EQ(tree->dwFreeNodeListCount, 0u);
    for (uintptr_t k = 1; k <= 5; ++k)
        PRemoveAvlTree(tree, item(k));
    // Five nodes are removed but the cache was created with size 2, so two are kept.
    EXPECT_EQ(tree->dwFreeNodeListCount, 2u);

    uint32_t counts[3] = {};
    // Level 2 fills three counters, the first two matching the used and free node counts. A buffer
    // of 8 bytes is too short for them, and level 9 is refused.
    ASSERT_TRUE(PGetInfoAvlTree(tree, 2, counts, sizeof counts));
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(counts[2], 0xFFFFFFFFu);
    EXPECT_FALSE(PGetInfoAvlTree(tree, 2, counts, 8));
    EXPECT_FALSE(PGetInfoAvlTree(tree, 9, counts, sizeof counts));
    PDestroyAvlTree(tree);
}

TEST(AvlTree, EnumerationFromAKeyAndSearchConfigurationChecks)
{
    PAVL_TREE tree = PCreateAvlTree(compareItems, 2, nullptr);
    for (uintptr_t k : {10, 20, 30})
        PInsertAvlTree(tree, item(k));
    auto acceptAll = [](void*, void*) { return 0; };
    AVL_SEARCH_CONFIG config
        = {sizeof(AVL_SEARCH_CONFIG), PAVL_SEARCH_START_KEY, PAVL_IN_ORDER, acceptAll, nullptr, item(15)};
    PAVL_ENUM en = nullptr;
    void* it = nullptr;
    ASSERT_TRUE(PFindFirstAvlTree(tree, &config, &en, &it));
    // The start key need not be present: 15 lies between 10 and 20, so the walk begins at the next
    // greater item.
    EXPECT_EQ(value(it), 20u);
    PFindCloseAvlTree(en);
    // 31 lies above the largest item, 30, so there is nothing to start from.
    config.startKey = item(31);
    EXPECT_FALSE(PFindFirstAvlTree(tree, &config, &en, &it));

    EXPECT_TRUE(PValidateAvlTreeSearchConfiguration(nullptr));
    // Every bad configuration starts from a fresh copy of a good one, so a single wrong field
    // explains each refusal.
    AVL_SEARCH_CONFIG bad = config;
    bad.size = 20;
    EXPECT_FALSE(PValidateAvlTreeSearchConfiguration(&bad));
    bad = config;
    bad.order = 2;
    EXPECT_FALSE(PValidateAvlTreeSearchConfiguration(&bad));
    bad = config;
    bad.match = nullptr;
    EXPECT_FALSE(PValidateAvlTreeSearchConfiguration(&bad));
    EXPECT_FALSE(PFindCloseAvlTree(nullptr));
    PDestroyAvlTree(tree);
}

TEST(AvlTreeDeathTest, CompareOutsideMinusOneToOneStopsTheProcess)
{
    // The body runs in the child process that EXPECT_EXIT starts, so the dictionary it leaves
    // behind vanishes with that process.
    auto run = [] {
        PDICTIONARY d = nullptr;
        PCreateDictionary(compareBroken, nullptr, &d);
        uint32_t old = 0;
        PInsertDictionary(d, 1, 1, &old);
        // The second insert is needed so that there is a stored key for the callback to be
        // compared with.
        PInsertDictionary(d, 2, 2, &old);
    };
    EXPECT_EXIT(run(), testing::KilledBySignal(SIGTRAP), "dwCompare == PCOMPARE_EQUAL");
}

TEST(Dictionary, InsertReplaceFindRemove)
{
    PDICTIONARY d = nullptr;
    ASSERT_EQ(PCreateDictionary(compareKeys, nullptr, &d), ZET_OK);
    EXPECT_TRUE(PIsEmptyDictionary(d));
    uint32_t old = 0;
    EXPECT_EQ(PInsertDictionary(d, 5, 50, &old), ZET_OK);
    // Inserting a present key replaces its value and reports the former one: 50 goes to old and 55
    // is stored.
    EXPECT_EQ(PInsertDictionary(d, 5, 55, &old), ZET_I_ALREADY_PRESENT);
    EXPECT_EQ(old, 50u);
    uint32_t found = 0;
    EXPECT_EQ(PFindDictionary(d, 5, &found), ZET_OK);
    EXPECT_EQ(found, 55u);
    EXPECT_EQ(PFindDictionary(d, 6, &found), ZET_E_NOT_FOUND);
    EXPECT_FALSE(PIsEmptyDictionary(d));
    EXPECT_EQ(PRemoveDictionary(d, 5, &found), ZET_OK);
    EXPECT_EQ(found, 55u);
    EXPECT_EQ(PRemoveDictionary(d, 5, &found), ZET_E_NOT_FOUND);
    EXPECT_TRUE(PIsEmptyDictionary(d));
    EXPECT_EQ(d->tree->Root, nullptr);
    // The tree node freed by the removal is cached rather than released, although the dictionary
    // is empty.
    EXPECT_EQ(d->tree->dwFreeNodeListCount, 1u);

    EXPECT_EQ(PInsertDictionary(nullptr, 1, 1, &old), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PInsertDictionary(d, 1, 1, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PFindDictionary(d, 1, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PRemoveDictionary(nullptr, 1, &found), ZET_E_INVALID_PARAMETER);
    EXPECT_TRUE(PIsEmptyDictionary(nullptr));
    EXPECT_EQ(PDestroyDictionary(d), ZET_OK);
    EXPECT_EQ(PDestroyDictionary(nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PCreateDictionary(nullptr, nullptr, &d), ZET_E_FAIL);
    EXPECT_EQ(PCreateDictionary(compareKeys, nullptr, nullptr), ZET_E_FAIL);
}

TEST(Dictionary, EnumerationsWithFilters)
{
    PDICTIONARY d = nullptr;
    ASSERT_EQ(PCreateDictionary(compareKeys, nullptr, &d), ZET_OK);
    // A recognisable non-null handle shows that an empty enumeration leaves the caller's variable
    // untouched.
    PDICTIONARY_ENUM handle = reinterpret_cast<PDICTIONARY_ENUM>(0x1);
    uint32_t key = 0;
    uint32_t val = 0;
    EXPECT_EQ(PFindFirstDictionary(d, nullptr, &handle, &key, &val), ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(handle, reinterpret_cast<PDICTIONARY_ENUM>(0x1));

    uint32_t old = 0;
    for (uint32_t k : {6, 2, 4, 1, 5, 3})
        PInsertDictionary(d, k, k * 10, &old);
    EXPECT_EQ(keysOf(d), (std::vector<uint32_t> {1, 2, 3, 4, 5, 6}));

    uint32_t limit = 3;
    struct Row {
        DICTIONARY_FILTER filter;
        std::vector<uint32_t> keys;
    };
    const Row rows[] = {
        {{0, skipOdd, nullptr}, {2, 4, 6}},
        {{0, endAtLimit, &limit}, {1, 2}},
        {{0, nullptr, nullptr}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(keysOf(d, &row.filter), row.keys);

    // A filter that ends at once leaves no handle behind.
    limit = 0;
    // With limit 0 the first key, 1, already satisfies key >= limit, so the filter answers -1
    // before anything is accepted.
    const DICTIONARY_FILTER endNow = {0, endAtLimit, &limit};
    EXPECT_EQ(PFindFirstDictionary(d, &endNow, &handle, &key, &val), ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(PFindFirstDictionary(d, nullptr, nullptr, &key, &val), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PFindCloseDictionary(nullptr), ZET_E_INVALID_PARAMETER);

    for (uint32_t k = 1; k <= 6; ++k)
        PRemoveDictionary(d, k, &val);
    PDestroyDictionary(d);
}

TEST(Dictionary, EnumerationSurvivesRemovalOfItsCurrentEntry)
{
    PDICTIONARY d = nullptr;
    ASSERT_EQ(PCreateDictionary(compareKeys, nullptr, &d), ZET_OK);
    uint32_t old = 0;
    for (uint32_t k = 1; k <= 5; ++k)
        PInsertDictionary(d, k, k, &old);
    PDICTIONARY_ENUM handle = nullptr;
    uint32_t key = 0;
    uint32_t val = 0;
    ASSERT_EQ(PFindFirstDictionary(d, nullptr, &handle, &key, &val), ZET_OK);
    // Once 2 has been returned, the enumeration already stands before 3, which is why both entries
    // are removed next.
    ASSERT_EQ(PFindNextDictionary(handle, &key, &val), ZET_OK);
    ASSERT_EQ(key, 2u);
    // Remove the current entry and the one the enumeration was advanced to.
    EXPECT_EQ(PRemoveDictionary(d, 2, &val), ZET_OK);
    EXPECT_EQ(PRemoveDictionary(d, 3, &val), ZET_OK);
    ASSERT_EQ(PFindNextDictionary(handle, &key, &val), ZET_OK);
    EXPECT_EQ(key, 4u);
    // Removing the last entry while standing before it ends the enumeration cleanly.
    EXPECT_EQ(PRemoveDictionary(d, 4, &val), ZET_OK);
    EXPECT_EQ(PRemoveDictionary(d, 5, &val), ZET_OK);
    EXPECT_EQ(PFindNextDictionary(handle, &key, &val), ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(PFindCloseDictionary(handle), ZET_OK);
    PRemoveDictionary(d, 1, &val);
    PDestroyDictionary(d);
}

TEST(Lists, InsertRemoveAtBothEnds)
{
    LIST_ENTRY head;
    LIST_ENTRY a, b, c;
    EXPECT_EQ(PInitializeDoubleLinkedList(&head), &head);
    EXPECT_TRUE(PIsListEmpty(&head));
    // The list is circular, and removing from an empty one returns the head itself instead of
    // null; callers must compare with the head.
    EXPECT_EQ(PRemoveHeadList(&head), &head);
    EXPECT_TRUE(PIsListEmpty(&head));
    // Inserting b at the tail, a at the head and c at the tail gives the order a, b, c.
    PInsertTailList(&head, &b);
    PInsertHeadList(&head, &a);
    PInsertTailList(&head, &c);
    EXPECT_EQ(head.next, &a);
    EXPECT_EQ(head.prev, &c);
    PRemoveEntryList(&b);
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(PRemoveTailList(&head), &c);
    EXPECT_EQ(PRemoveHeadList(&head), &a);
    EXPECT_TRUE(PIsListEmpty(&head));
    EXPECT_EQ(PRemoveTailList(&head), &head);
}

TEST(BinaryTree, Helpers)
{
    BINARY_TREE root, left, right;
    PInitializeBinaryTree(&root);
    PInitializeBinaryTree(&left);
    PInitializeBinaryTree(&right);
    EXPECT_TRUE(PIsRootBinaryTree(&root));
    EXPECT_TRUE(PIsLeafBinaryTree(&root));
    EXPECT_EQ(PInsertBinaryTree(&root, &left, PBT_LEFT), nullptr);
    EXPECT_EQ(PInsertBinaryTree(&root, &right, PBT_RIGHT), nullptr);
    // An unknown side changes nothing: the right child checked below is still the one inserted
    // before.
    EXPECT_EQ(PInsertBinaryTree(&root, &right, 3), nullptr);
    EXPECT_TRUE(PIsLeftChildBinaryTree(&left));
    EXPECT_TRUE(PIsRightChildBinaryTree(&right));
    EXPECT_FALSE(PIsLeftChildBinaryTree(&right));
    EXPECT_FALSE(PIsLeafBinaryTree(&root));
    EXPECT_EQ(PGetParentBinaryTree(&left), &root);
    EXPECT_EQ(PGetLeftChildBinaryTree(&root), &left);
    EXPECT_EQ(PGetRightChildBinaryTree(&root), &right);
    // Inserting null detaches the child and returns it.
    EXPECT_EQ(PInsertBinaryTree(&root, nullptr, PBT_LEFT), &left);
    EXPECT_EQ(PSetRightChildBinaryTree(&root, nullptr), &right);
    // The detached node still carries its old parent link, so the former parent returned here is
    // root.
    EXPECT_EQ(PSetParentBinaryTree(&left, &right), &root);
    EXPECT_EQ(PSetLeftChildBinaryTree(&right, &left), nullptr);
    EXPECT_TRUE(PIsLeafBinaryTree(&root));
}
