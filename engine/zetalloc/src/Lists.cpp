// Circular doubly linked lists and parent/child helpers of binary trees.
#include "zetalloc.h"

extern "C" {

// An empty list is a head linked to itself, so inserting and removing need no null checks.
PLIST_ENTRY PInitializeDoubleLinkedList(PLIST_ENTRY head)
{
    head->next = head;
    head->prev = head;
    return head;
}

BOOL PIsListEmpty(const LIST_ENTRY* head)
{
    return head->next == head;
}

void PInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry)
{
    // The entry copies its links from the head first: once head->next is overwritten, the old
    // first entry can no longer be reached to correct its prev.
    entry->next = head->next;
    entry->prev = head;
    head->next->prev = entry;
    head->next = entry;
}

void PInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry)
{
    entry->next = head;
    entry->prev = head->prev;
    head->prev->next = entry;
    head->prev = entry;
}

// Only the neighbours change. The removed entry keeps its old links, so it must be inserted again
// before it can be removed again.
void PRemoveEntryList(PLIST_ENTRY entry)
{
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
}

// On an empty list this returns the head itself, not null, so test PIsListEmpty first.
PLIST_ENTRY PRemoveHeadList(PLIST_ENTRY head)
{
    PLIST_ENTRY entry = head->next;
    PRemoveEntryList(entry);
    return entry;
}

PLIST_ENTRY PRemoveTailList(PLIST_ENTRY head)
{
    PLIST_ENTRY entry = head->prev;
    PRemoveEntryList(entry);
    return entry;
}

// A root is its own parent, which is why the left and right child tests first check that parent
// differs from node.
PBINARY_TREE PInitializeBinaryTree(PBINARY_TREE node)
{
    node->parent = node;
    node->left = nullptr;
    node->right = nullptr;
    return node;
}

BOOL PIsLeafBinaryTree(const BINARY_TREE* node)
{
    return node->left == nullptr && node->right == nullptr;
}
BOOL PIsRootBinaryTree(const BINARY_TREE* node)
{
    return node->parent == node;
}
BOOL PIsLeftChildBinaryTree(const BINARY_TREE* node)
{
    return node->parent != node && node->parent->left == node;
}
BOOL PIsRightChildBinaryTree(const BINARY_TREE* node)
{
    return node->parent != node && node->parent->right == node;
}
PBINARY_TREE PGetParentBinaryTree(const BINARY_TREE* node)
{
    return node->parent;
}
PBINARY_TREE PGetLeftChildBinaryTree(const BINARY_TREE* node)
{
    return node->left;
}
PBINARY_TREE PGetRightChildBinaryTree(const BINARY_TREE* node)
{
    return node->right;
}

PBINARY_TREE PSetParentBinaryTree(PBINARY_TREE node, PBINARY_TREE parent)
{
    PBINARY_TREE old = node->parent;
    node->parent = parent;
    return old;
}

PBINARY_TREE PSetLeftChildBinaryTree(PBINARY_TREE node, PBINARY_TREE child)
{
    PBINARY_TREE old = node->left;
    node->left = child;
    return old;
}

PBINARY_TREE PSetRightChildBinaryTree(PBINARY_TREE node, PBINARY_TREE child)
{
    PBINARY_TREE old = node->right;
    node->right = child;
    return old;
}

// The displaced child is returned with its parent link still pointing here. A nullptr result means
// either that the side was empty or that side had neither accepted value, in which case nothing
// was changed.
PBINARY_TREE PInsertBinaryTree(PBINARY_TREE parent, PBINARY_TREE child, int side)
{
    PBINARY_TREE old;
    if (side == PBT_LEFT)
        old = PSetLeftChildBinaryTree(parent, child);
    else if (side == PBT_RIGHT)
        old = PSetRightChildBinaryTree(parent, child);
    else
        return nullptr;
    if (child != nullptr)
        child->parent = parent;
    return old;
}

} // extern "C"
