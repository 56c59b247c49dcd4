// Balanced binary search tree with a cache of free nodes and enumerations that
// keep their place when the element they stand on is removed.
#include "zetalloc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Marks a node that is in use rather than in the free cache. It sits in NodeInfo just above the
// three balance bits, which is why setBalance masks only the low three.
constexpr uint32_t kInUse = 0x8u;

// These three records are copied byte for byte to the caller of PGetInfoAvlTree, which insists on
// the exact size. Changing a field changes what callers receive.
struct InfoCompare {
    uint32_t maxFreeNodes;
    PAVL_COMPARE compare;
    void* compareContext;
};
struct InfoCounts {
    uint32_t used;
    uint32_t free;
    int32_t reserved;
};
struct InfoAll {
    InfoCompare compare;
    InfoCounts counts;
};

// The mark is set last of all checks in creation and cleared on destruction, so a null pointer or
// a block that is not a tree is turned away before its other fields are used.
bool validTree(const AVL_TREE* tree)
{
    return tree != nullptr && tree->dwMark == PAVL_TREE_MARK;
}

// The cast works only while links is the first member of AVL_NODE. Null stays null, unlike in the
// two list versions below, which subtract an offset and need a real list entry, never the list
// head.
PAVL_NODE nodeOf(PBINARY_TREE link)
{
    return reinterpret_cast<PAVL_NODE>(link);
}
PAVL_NODE nodeOfList(PLIST_ENTRY entry)
{
    return reinterpret_cast<PAVL_NODE>(reinterpret_cast<char*>(entry) - offsetof(AVL_NODE, listLink));
}
PAVL_ENUM enumOfList(PLIST_ENTRY entry)
{
    return reinterpret_cast<PAVL_ENUM>(reinterpret_cast<char*>(entry) - offsetof(AVL_ENUM, link));
}

PAVL_NODE parentOf(PAVL_NODE n)
{
    return nodeOf(n->links.parent);
}
PAVL_NODE leftOf(PAVL_NODE n)
{
    return nodeOf(n->links.left);
}
PAVL_NODE rightOf(PAVL_NODE n)
{
    return nodeOf(n->links.right);
}
// The root is the node whose parent link points to itself. Upward walks must test for this,
// because they never meet a null parent.
bool isRoot(PAVL_NODE n)
{
    return n->links.parent == &n->links;
}
PAVL_NODE childOn(PAVL_NODE n, int side)
{
    return side > 0 ? rightOf(n) : leftOf(n);
}
// Has meaning only below the root: the root is its own parent, so the answer there would say
// nothing.
int sideOf(PAVL_NODE n)
{
    return parentOf(n)->links.left == &n->links ? -1 : 1;
}

// Stores the balance as a three-bit two's complement number: -1 becomes 7, and PAvlNodeBalance
// turns 7 back into 7 - 8 = -1. Positive means the right subtree is taller.
void setBalance(PAVL_NODE n, int balance)
{
    n->NodeInfo = (n->NodeInfo & ~7u) | (static_cast<uint32_t>(balance) & 7u);
}

// Sets both directions of the link. A null child empties that side and has no parent link to
// update.
void setChild(PAVL_NODE parent, int side, PAVL_NODE child)
{
    if (side > 0)
        parent->links.right = child ? &child->links : nullptr;
    else
        parent->links.left = child ? &child->links : nullptr;
    if (child != nullptr)
        child->links.parent = &parent->links;
}

PAVL_NODE leftmost(PAVL_NODE n)
{
    while (n->links.left != nullptr)
        n = leftOf(n);
    return n;
}

PAVL_NODE rightmost(PAVL_NODE n)
{
    while (n->links.right != nullptr)
        n = rightOf(n);
    return n;
}

// Keeps the rule that the root is its own parent. A null node leaves the tree empty.
void makeRoot(PAVL_TREE tree, PAVL_NODE n)
{
    tree->Root = n;
    if (n != nullptr)
        n->links.parent = &n->links;
}

// Puts replacement where node hangs (as root or as its parent's child).
void replaceInParent(PAVL_TREE tree, PAVL_NODE node, PAVL_NODE replacement)
{
    if (isRoot(node))
        makeRoot(tree, replacement);
    else
        setChild(parentOf(node), sideOf(node), replacement);
}

int compareItems(PAVL_TREE tree, void* keyItem, void* nodeItem)
{
    return tree->compare(tree, keyItem, nodeItem);
}

// Moves enumerations that stand on a node that is about to leave the tree to the next item.
void advanceEnumerationsFrom(PAVL_TREE tree, PAVL_NODE node)
{
    // Must run while the node is still linked, since finding its successor follows its links. An
    // enumeration that was already moved on and loses its new node as well is simply moved once
    // more.
    for (PLIST_ENTRY e = tree->EnumList.next; e != &tree->EnumList; e = e->next) {
        PAVL_ENUM en = enumOfList(e);
        if (en->current != node)
            continue;
        en->current = PFindNextByAvlTreeNode(tree, node);
        // Tells the next find call that current has not been handed out yet, so it must be
        // returned rather than stepped over.
        en->preAdvanced = 1;
        en->advanceResult = en->current != nullptr ? 1 : 0;
    }
}

// Applies the enumeration's match function from n onwards; NULL ends the enumeration.
PAVL_NODE firstAccepted(PAVL_TREE tree, PAVL_MATCH match, void* context, PAVL_NODE n)
{
    // The match function answers 0 to accept the item and 1 to skip it; any other value ends the
    // search at once. A null match accepts n as it is.
    while (n != nullptr && match != nullptr) {
        const int verdict = match(n->item, context);
        if (verdict == 0)
            break;
        if (verdict != 1)
            return nullptr;
        n = PFindNextByAvlTreeNode(tree, n);
    }
    return n;
}

} // namespace

extern "C" {

int PAvlNodeBalance(const AVL_NODE* node)
{
    const int raw = static_cast<int>(node->NodeInfo & 7u);
    return raw >= 4 ? raw - 8 : raw;
}

PAVL_TREE PCreateAvlTree(PAVL_COMPARE compare, uint32_t maxFreeNodes, void* compareContext)
{
    if (compare == nullptr)
        return nullptr;
    auto* tree = static_cast<PAVL_TREE>(std::calloc(1, sizeof(AVL_TREE)));
    if (tree == nullptr)
        return nullptr;
    PInitializeCriticalSection(&tree->section);
    // The lock's creation reports failure only through a null section, so the half-built tree is
    // released here.
    if (tree->section == nullptr) {
        std::free(tree);
        return nullptr;
    }
    tree->dwMark = PAVL_TREE_MARK;
    PInitializeDoubleLinkedList(&tree->UsedNodeList);
    PInitializeDoubleLinkedList(&tree->FreeNodeList);
    PInitializeDoubleLinkedList(&tree->EnumList);
    tree->dwMaxFreeNodes = maxFreeNodes;
    tree->compare = compare;
    tree->compareContext = compareContext;
    return tree;
}

// Frees the nodes, both used and cached, and any enumeration still open, so those handles must not
// be used afterwards. The items belong to the caller and are not touched.
BOOL PDestroyAvlTree(PAVL_TREE tree)
{
    if (!validTree(tree))
        return 0;
    PEnterCriticalSection(tree->section);
    // Every node is on one of these two lists, so emptying them releases the whole tree without
    // walking its branches.
    for (PLIST_ENTRY head : {&tree->UsedNodeList, &tree->FreeNodeList})
        while (!PIsListEmpty(head))
            std::free(nodeOfList(PRemoveHeadList(head)));
    while (!PIsListEmpty(&tree->EnumList))
        std::free(enumOfList(PRemoveHeadList(&tree->EnumList)));
    tree->dwMark = 0;
    PLeaveCriticalSection(tree->section);
    PDeleteCriticalSection(&tree->section);
    std::free(tree);
    return 1;
}

// Searches for keyItem and also tells an insert where to go. On PAVL_FOUND, node is the match; on
// the two insert results it is the parent whose left or right side is free; on PAVL_EMPTY it is
// null.
int PFindAvlTreeNode(PAVL_TREE tree, void* keyItem, PAVL_NODE* node)
{
    ZET_ASSERT(tree != NULL && tree->dwMark == PAVL_TREE_MARK, "avl");
    PAVL_NODE n = tree->Root;
    *node = nullptr;
    if (n == nullptr)
        return PAVL_EMPTY;
    for (;;) {
        // The item is a block of its own, so each level waits for two memory loads, the
        // node and then its item; fetching both children while this item is compared
        // leaves only the item's load on the way down.
        __builtin_prefetch(n->links.left);
        __builtin_prefetch(n->links.right);
        const int dwCompare = compareItems(tree, keyItem, n->item);
        if (dwCompare == PCOMPARE_GREATER) {
            if (n->links.right == nullptr) {
                *node = n;
                return PAVL_INSERT_RIGHT;
            }
            n = rightOf(n);
        } else if (dwCompare == PCOMPARE_LESS) {
            if (n->links.left == nullptr) {
                *node = n;
                return PAVL_INSERT_LEFT;
            }
            n = leftOf(n);
        } else {
            ZET_ASSERT(dwCompare == PCOMPARE_EQUAL, "avl");
            *node = n;
            return PAVL_FOUND;
        }
    }
}

// Reuses a cached node if there is one, otherwise allocates. The node is only counted and listed
// here; PInsertAvlTreeNode links it into the tree.
PAVL_NODE PCreateAvlTreeNode(PAVL_TREE tree, void* item)
{
    PAVL_NODE node;
    if (!PIsListEmpty(&tree->FreeNodeList)) {
        node = nodeOfList(PRemoveHeadList(&tree->FreeNodeList));
        tree->dwFreeNodeListCount -= 1;
    } else {
        node = static_cast<PAVL_NODE>(std::malloc(sizeof(AVL_NODE)));
        if (node == nullptr)
            return nullptr;
    }
    // A reused node still carries its old links and balance. Clearing has to come before the list
    // insertion, as it wipes listLink too.
    std::memset(node, 0, sizeof *node);
    node->NodeInfo = kInUse;
    node->item = item;
    PInsertTailList(&tree->UsedNodeList, &node->listLink);
    tree->dwUsedNodeListCount += 1;
    return node;
}

// Expects a node that PDeleteAvlTreeNode has already unlinked. It goes into the cache only while
// that holds fewer than dwMaxFreeNodes; with a limit of 0 each node is freed at once.
void PAvlDeleteAvlTreeNode(PAVL_TREE tree, PAVL_NODE node)
{
    ZET_ASSERT(node != NULL && (node->NodeInfo & 0x8u) != 0, "avl");
    PRemoveEntryList(&node->listLink);
    tree->dwUsedNodeListCount -= 1;
    if (tree->dwFreeNodeListCount >= tree->dwMaxFreeNodes) {
        std::free(node);
        return;
    }
    node->NodeInfo &= ~kInUse;
    node->item = nullptr;
    PInsertHeadList(&tree->FreeNodeList, &node->listLink);
    tree->dwFreeNodeListCount += 1;
}

// Rotates node up over its parent. The subtree between the two changes sides: if node was the left
// child, its right subtree becomes the parent's left one, which keeps the order. Balances are left
// to the caller, and node must not be the root.
void PPromoteAvlTreeNode(PAVL_TREE tree, PAVL_NODE node)
{
    PAVL_NODE parent = parentOf(node);
    const int side = sideOf(node);
    PAVL_NODE inner = childOn(node, -side);
    replaceInParent(tree, parent, node);
    setChild(parent, side, inner);
    setChild(node, -side, parent);
}

// Repairs a node whose taller side, given by its balance, has become two levels taller than the
// other. Returns 1 after a single and 2 after a double rotation, both of which lower the subtree
// by one level, and 3 where the height stays the same. The delete walk depends on that difference.
int PRebalanceAvlTreeNode(PAVL_TREE tree, PAVL_NODE node)
{
    const int b = PAvlNodeBalance(node);
    PAVL_NODE c = childOn(node, b);
    ZET_ASSERT(c != NULL, "avl");
    const int cb = PAvlNodeBalance(c);
    if (cb == b) {
        PPromoteAvlTreeNode(tree, c);
        setBalance(node, 0);
        setBalance(c, 0);
        return 1;
    }
    // An evenly balanced child occurs only after a deletion. Node keeps its balance and the child
    // leans the other way, so the subtree is as tall as before.
    if (cb == 0) {
        PPromoteAvlTreeNode(tree, c);
        setBalance(c, -b);
        return 3;
    }
    // The child leans inwards, so a single rotation would only move the excess across. Its inner
    // child g is promoted twice and ends up on top of both.
    PAVL_NODE g = childOn(c, -b);
    const int gb = PAvlNodeBalance(g);
    PPromoteAvlTreeNode(tree, g);
    PPromoteAvlTreeNode(tree, g);
    // Node and c each receive one of g's subtrees, and whoever gets the shorter one is left
    // leaning. With b = 1 and gb = 1, node takes g's shorter left subtree and gets -1, while c
    // gets 0.
    setBalance(node, gb == b ? -b : 0);
    setBalance(c, gb == -b ? b : 0);
    setBalance(g, 0);
    return 2;
}

// Expects parent and where as returned by PFindAvlTreeNode, with no change to the tree in between.
// After linking the node it walks up for as long as subtrees have grown.
void PInsertAvlTreeNode(PAVL_TREE tree, PAVL_NODE parent, PAVL_NODE node, int where)
{
    if (where == PAVL_EMPTY) {
        makeRoot(tree, node);
        return;
    }
    setChild(parent, where == PAVL_INSERT_RIGHT ? 1 : -1, node);
    PAVL_NODE child = node;
    PAVL_NODE p = parent;
    for (;;) {
        const int side = p->links.right == &child->links ? 1 : -1;
        const int b = PAvlNodeBalance(p);
        // An even parent now leans towards the new node, so its subtree has grown by one level and
        // the next ancestor must be checked too.
        if (b == 0) {
            setBalance(p, side);
            if (isRoot(p))
                return;
            child = p;
            p = parentOf(p);
            continue;
        }
        // The new node either fills the shorter side, leaving the height unchanged, or overloads
        // the taller one, and a rotation then restores the old height. In both cases nothing above
        // is affected.
        if (b == -side)
            setBalance(p, 0);
        else
            PRebalanceAvlTreeNode(tree, p);
        return;
    }
}

// Unlinks the node without freeing it. Links are moved rather than items, so pointers to the other
// nodes, such as those held by enumerations, stay valid.
void PDeleteAvlTreeNode(PAVL_TREE tree, PAVL_NODE node)
{
    // A node with two children cannot simply be cut out. Its in-order neighbour, which has at most
    // one child, leaves its own place instead and takes over the node's position at the end. It is
    // picked from the taller side, which makes a rotation less likely.
    PAVL_NODE leaving = node;
    if (node->links.left != nullptr && node->links.right != nullptr)
        leaving = PAvlNodeBalance(node) < 0 ? rightmost(leftOf(node)) : leftmost(rightOf(node));
    PAVL_NODE child = leaving->links.left != nullptr ? leftOf(leaving) : rightOf(leaving);
    if (isRoot(leaving)) {
        makeRoot(tree, child);
    } else {
        PAVL_NODE p = parentOf(leaving);
        int shortened = sideOf(leaving);
        setChild(p, shortened, child);
        for (;;) {
            const int b = PAvlNodeBalance(p);
            PAVL_NODE top;
            // The parent was even, so its other side still gives it the same height, and the
            // ancestors notice nothing.
            if (b == 0) {
                setBalance(p, -shortened);
                break;
            }
            // The taller side was the one that shrank. The parent is now even but one level lower,
            // so the walk must go on upwards.
            if (b == shortened) {
                setBalance(p, 0);
                top = p;
            } else {
                if (PRebalanceAvlTreeNode(tree, p) == 3)
                    break;
                // The rotation put another node above p, so the top of this subtree is now p's
                // parent. Only results 1 and 2 get here, where the height has dropped.
                top = parentOf(p);
            }
            if (isRoot(top))
                break;
            shortened = sideOf(top);
            p = parentOf(top);
        }
    }
    // Done after the walk, which may have rotated around node or changed its balance; the
    // neighbour must take over the links and balance as they are now.
    if (leaving != node) {
        replaceInParent(tree, node, leaving);
        setChild(leaving, -1, leftOf(node));
        setChild(leaving, 1, rightOf(node));
        setBalance(leaving, PAvlNodeBalance(node));
    }
}

// The next item is the leftmost one of the right subtree or, without one, the first ancestor
// reached from its left side. With 2 above 1 and 3, node 1 leads to 2, and 3 climbs to the root
// and gives null.
PAVL_NODE PFindNextByAvlTreeNode(PAVL_TREE, PAVL_NODE node)
{
    if (node->links.right != nullptr)
        return leftmost(rightOf(node));
    while (!isRoot(node)) {
        if (sideOf(node) < 0)
            return parentOf(node);
        node = parentOf(node);
    }
    return nullptr;
}

// Finds the smallest item strictly greater than the key, which itself need not be stored. With 10,
// 20 and 30, the key 20 gives 30 and the key 30 gives null. Each left turn remembers the best
// candidate so far.
PAVL_NODE PGetNextAvlTreeElement(PAVL_TREE tree, void* keyItem)
{
    PAVL_NODE best = nullptr;
    for (PAVL_NODE n = tree->Root; n != nullptr;) {
        if (compareItems(tree, keyItem, n->item) < 0) {
            best = n;
            n = leftOf(n);
        } else {
            n = rightOf(n);
        }
    }
    return best;
}

// Returns the item itself when it was added, the stored item when an equal one exists, and null on
// failure. A caller detects a duplicate by comparing the returned pointer with its own.
void* PInsertAvlTreeInternal(PAVL_TREE tree, void* item)
{
    if (!validTree(tree))
        return nullptr;
    PAVL_NODE at;
    const int where = PFindAvlTreeNode(tree, item, &at);
    if (where == PAVL_FOUND)
        return at->item;
    PAVL_NODE node = PCreateAvlTreeNode(tree, item);
    if (node == nullptr)
        return nullptr;
    PInsertAvlTreeNode(tree, at, node, where);
    return item;
}

void* PLookupAvlTreeInternal(PAVL_TREE tree, void* keyItem)
{
    if (!validTree(tree))
        return nullptr;
    PAVL_NODE at;
    return PFindAvlTreeNode(tree, keyItem, &at) == PAVL_FOUND ? at->item : nullptr;
}

void* PRemoveAvlTreeInternal(PAVL_TREE tree, void* keyItem)
{
    if (!validTree(tree))
        return nullptr;
    PAVL_NODE node;
    if (PFindAvlTreeNode(tree, keyItem, &node) != PAVL_FOUND)
        return nullptr;
    // The order matters: enumerations need the node's links, the unlinking needs the node, and the
    // item pointer must be read before the node goes to the cache, which clears it.
    advanceEnumerationsFrom(tree, node);
    void* item = node->item;
    PDeleteAvlTreeNode(tree, node);
    PAvlDeleteAvlTreeNode(tree, node);
    return item;
}

BOOL PIsEmptyAvlTreeInternal(PAVL_TREE tree)
{
    return !validTree(tree) || tree->Root == nullptr;
}

BOOL PValidateAvlTreeSearchConfiguration(const AVL_SEARCH_CONFIG* config)
{
    // No configuration at all is valid and means every item in order.
    if (config == nullptr)
        return 1;
    if (config->size != sizeof(AVL_SEARCH_CONFIG) || config->order != PAVL_IN_ORDER)
        return 0;
    return (config->flags & PAVL_SEARCH_START_KEY) == 0 || config->match != nullptr;
}

// Opens an enumeration and delivers its first item. If the tree is empty or nothing is accepted it
// returns 0 without creating a handle, so there is nothing to close.
BOOL PFindFirstAvlTreeInternal(PAVL_TREE tree, const AVL_SEARCH_CONFIG* config, PAVL_ENUM* handle, void** item)
{
    if (!validTree(tree) || handle == nullptr || item == nullptr || tree->Root == nullptr
        || !PValidateAvlTreeSearchConfiguration(config))
        return 0;
    PAVL_NODE start;
    if (config != nullptr && (config->flags & PAVL_SEARCH_START_KEY) != 0) {
        // A start key that is not stored begins at the next greater item; if there is none, start
        // becomes null and the search ends below.
        if (PFindAvlTreeNode(tree, config->startKey, &start) != PAVL_FOUND)
            start = PGetNextAvlTreeElement(tree, config->startKey);
    } else {
        start = leftmost(tree->Root);
    }
    const bool filtered = config != nullptr && (config->flags & PAVL_SEARCH_MATCH) != 0;
    PAVL_MATCH match = filtered ? config->match : nullptr;
    void* context = filtered ? config->matchContext : nullptr;
    start = firstAccepted(tree, match, context, start);
    if (start == nullptr)
        return 0;
    auto* en = static_cast<PAVL_ENUM>(std::calloc(1, sizeof(AVL_ENUM)));
    if (en == nullptr)
        return 0;
    en->mark = PPRIVATE_BLK_MARK;
    en->tree = tree;
    en->match = match;
    en->matchContext = context;
    en->current = start;
    // Being on this list is what lets a removal find the enumeration and move it on, and what lets
    // closing recognise it.
    PInsertTailList(&tree->EnumList, &en->link);
    *handle = en;
    *item = start->item;
    return 1;
}

BOOL PFindNextAvlTreeInternal(PAVL_ENUM en, void** item)
{
    PAVL_NODE next;
    // After a removal, current is already the following item and must not be stepped over. With 1,
    // 2, 3 and the enumeration on 2, removing 2 moves it to 3, and this call returns 3. The match
    // function still has to accept it.
    if (en->preAdvanced) {
        en->preAdvanced = 0;
        next = en->advanceResult ? en->current : nullptr;
    } else {
        next = en->current != nullptr ? PFindNextByAvlTreeNode(en->tree, en->current) : nullptr;
    }
    next = firstAccepted(en->tree, en->match, en->matchContext, next);
    // At the end current becomes null, so further calls keep returning 0 until the handle is
    // closed.
    en->current = next;
    if (next == nullptr)
        return 0;
    *item = next->item;
    return 1;
}

BOOL PFindNextAvlTreeInternal2(PAVL_ENUM en, void** item)
{
    if (en == nullptr || en->mark != PPRIVATE_BLK_MARK || item == nullptr)
        return 0;
    return PFindNextAvlTreeInternal(en, item);
}

BOOL PFindCloseAvlTreeInternal(PAVL_ENUM en)
{
    // The handle is freed only if it is found on its tree's own list; otherwise the call returns 0
    // and leaves it alone.
    for (PLIST_ENTRY e = en->tree->EnumList.next; e != &en->tree->EnumList; e = e->next) {
        if (e != &en->link)
            continue;
        PRemoveEntryList(e);
        en->mark = 0;
        std::free(en);
        return 1;
    }
    return 0;
}

BOOL PFindCloseAvlTreeInternal2(PAVL_ENUM en)
{
    if (en == nullptr || en->mark != PPRIVATE_BLK_MARK)
        return 0;
    return PFindCloseAvlTreeInternal(en);
}

BOOL PGetInfoAvlTree(PAVL_TREE tree, uint32_t type, void* record, uint32_t size)
{
    if (!validTree(tree) || record == nullptr)
        return 0;
    const InfoCompare compare = {tree->dwMaxFreeNodes, tree->compare, tree->compareContext};
    const InfoCounts counts = {tree->dwUsedNodeListCount, tree->dwFreeNodeListCount, -1};
    switch (type) {
    case 1:
        // The size must match the record exactly; a larger buffer is refused as well.
        if (size != sizeof compare)
            return 0;
        std::memcpy(record, &compare, sizeof compare);
        return 1;
    case 2:
        if (size != sizeof counts)
            return 0;
        std::memcpy(record, &counts, sizeof counts);
        return 1;
    case 3: {
        if (size != sizeof(InfoAll))
            return 0;
        const InfoAll all = {compare, counts};
        std::memcpy(record, &all, sizeof all);
        return 1;
    }
    default:
        return 0;
    }
}

/* Locked entry points */

#define ZET_AVL_LOCKED(tree, fallback, call)                                                                           \
    if (!validTree(tree))                                                                                              \
        return fallback;                                                                                               \
    PEnterCriticalSection((tree)->section);                                                                            \
    auto result = call;                                                                                                \
    PLeaveCriticalSection((tree)->section);                                                                            \
    return result;

// The functions from here on check the tree's mark, hold its lock around the matching internal
// function and return that result. The internal functions take no lock themselves, so calling them
// directly means providing that exclusion. For a bad tree the second macro argument is returned.
void* PInsertAvlTree(PAVL_TREE tree, void* item)
{
    ZET_AVL_LOCKED(tree, nullptr, PInsertAvlTreeInternal(tree, item))
}
void* PLookupAvlTree(PAVL_TREE tree, void* keyItem)
{
    ZET_AVL_LOCKED(tree, nullptr, PLookupAvlTreeInternal(tree, keyItem))
}
void* PRemoveAvlTree(PAVL_TREE tree, void* keyItem) {
    ZET_AVL_LOCKED(tree, nullptr, PRemoveAvlTreeInternal(tree, keyItem))} BOOL
    PIsEmptyAvlTree(PAVL_TREE tree) {ZET_AVL_LOCKED(tree, 1, PIsEmptyAvlTreeInternal(tree))} BOOL
    PFindFirstAvlTree(PAVL_TREE tree, const AVL_SEARCH_CONFIG* config, PAVL_ENUM* handle, void** item) {
        ZET_AVL_LOCKED(tree, 0, PFindFirstAvlTreeInternal(tree, config, handle, item))} BOOL
    PFindNextAvlTree(PAVL_ENUM en, void** item)
{
    // The handle's mark is checked before its tree pointer is read, because the macro needs that
    // pointer to reach the lock.
    if (en == nullptr || en->mark != PPRIVATE_BLK_MARK)
        return 0;
    ZET_AVL_LOCKED(en->tree, 0, PFindNextAvlTreeInternal2(en, item))
}
BOOL PFindCloseAvlTree(PAVL_ENUM en)
{
    if (en == nullptr || en->mark != PPRIVATE_BLK_MARK)
        return 0;
    // The tree pointer is copied first because the call frees the handle, and the macro still has
    // to unlock the tree's section afterwards.
    PAVL_TREE tree = en->tree;
    ZET_AVL_LOCKED(tree, 0, PFindCloseAvlTreeInternal2(en))
}

} // extern "C"
